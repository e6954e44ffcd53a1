// The bleed plug-in's core linked into the test program (its globals are
// the test's), started through vfhost with its resources compiled beside
// it, and the helpers the tests share: a current layout, the host's bleed
// amount, the slug as stored, and records packed by Python's struct.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bleedkit/Bleedkit.h"
#include "glue/ADRecords.h"
#include "glue/Records/Bleed.h"
#include "vfhost/HostTest.h"
#include "vfhost/PrintJob.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace bleedkit_test {

inline constexpr Fixed Pt(int v) { return Fixed(v * 65536); }

inline std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The bytes a Python struct format packs (the independent image of a
// record), by running /usr/bin/python3 as a separate process.
inline std::string PyPack(const std::string& format, const std::string& values) {
  const std::string cmd = "/usr/bin/python3 -c \"import struct,sys; sys.stdout.buffer.write(struct.pack('" + format +
                          "', " + values + "))\"";
  std::FILE* f = ::popen(cmd.c_str(), "r");
  std::string out;
  if (!f) return out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

class BleedTest : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    gAsymBleedRec = {};
    gUsingPrintValues = gUsingPrintStyleValues = 0;
    gButtonSelected = 3;
    vfhost::printJob() = {};
  }
  vfhost::LoadResult Start(bool addHooksFirst = true) {
    vfhost::LoadOptions o;
    o.hostVersion = 0x06500000u;
    o.resourceFile = BLEEDKIT_TEST_RESOURCES;
    o.addHooksFirst = addHooksFirst;  // the private codes come before setup registers them
    return link("bleedkit", ADActivateCallback, o);
  }
  vfhost::Layout& Layout(bool facing = false) {
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    model().addPages(l, {1});
    l.facingPages = facing;
    model().makeCurrent(&l);
    return l;
  }
  void SetHostBleed(Fixed amount) { std::memcpy(model().printVars.data() + kPrintVarsBleed, &amount, 4); }
  void KeepLeftRight(bool keep) { model().printVars[kPrintVarsSideFlags] = keep ? kPrintVarsKeepLeftRight : 0; }
  std::map<uint32_t, std::string>& Slugs(vfhost::Layout& l) { return *model().slugs(l.slugs); }
  std::string* Slug(vfhost::Layout& l) {
    auto it = Slugs(l).find(PLUGINID_ASYMBLEED);
    return it == Slugs(l).end() ? nullptr : &it->second;
  }
};

}  // namespace bleedkit_test
