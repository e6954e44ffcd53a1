// The style-manager tests' fixture: the test plug-in linked with its
// resources, a layout with Normal styles of both kinds made current, and
// style records made by name.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "StubPlugin.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"
#include "wordfilter/StyleManager.h"

namespace wordfilter_test {

// Starts from a zeroed record and copies at most 63 bytes of the name, the same bound NameOf reads
// to. Size, scale and shade are 16.16 fixed point, so 12 << 16 is 12 and 1 << 16 is 1.
inline txtstylerec Char(const std::string& name, int16_t font = 2, Fixed size = 12 << 16) {
  txtstylerec r{};
  std::memcpy(r.head.name, name.data(), std::min<size_t>(name.size(), 63));
  r.attributes.font = font;
  r.attributes.size = size;
  r.attributes.scale = 1 << 16;
  r.attributes.shade = 1 << 16;
  return r;
}

// The text attributes are written into the record itself, taken from a nameless Char, so a
// paragraph style has font 2 at size 12 unless the test changes it.
inline parastylerec Para(const std::string& name, int16_t nextstyle = 0, Fixed leftindent = 0) {
  parastylerec r{};
  std::memcpy(r.head.name, name.data(), std::min<size_t>(name.size(), 63));
  r.head.nextstyle = nextstyle;
  r.charstyle = -2;
  r.paragraph.leftindent = leftindent;
  r.paragraph.tabindex = -1;
  r.attributes = Char("").attributes;
  return r;
}

inline std::string NameOf(const stylehead& h) {
  return std::string(reinterpret_cast<const char*>(h.name), strnlen(reinterpret_cast<const char*>(h.name), 63));
}

// Builds a Pascal string, a length byte and then the characters: "Hi" becomes 2, 'H', 'i'. The
// length is one byte, so names must stay within 255 characters.
inline std::vector<uint8_t> P(const std::string& s) {
  std::vector<uint8_t> p(s.size() + 1);
  p[0] = uint8_t(s.size());
  std::memcpy(p.data() + 1, s.data(), s.size());
  return p;
}

class StyleManagerTest : public vfhost::HostTest {
 protected:
  // These are globals that outlive a test, so each test sets them again.
  void SetUp() override {
    HostTest::SetUp();
    langid = 0;
    worddupflags = 0x10;
    gIsAppleScripting = false;
  }
  void TearDown() override {
    // This calls the stub's own function and not the table's slot, so a test that ends with
    // another table installed must clear SM_funchndl first.
    if (SM_funchndl) SM_STUB_DeinitStyleManager(FourCC("WRD0"));
    HostTest::TearDown();
  }

  // Links the plug-in (the 'NMTS' fake, if any, added before) and opens a
  // layout with Normal of both kinds.
  void Start(const std::string& name = "Word Filter") {
    vfhost::LoadOptions o;
    o.resourceFile = STUB_RSRC;
    o.addHooksFirst = true;
    // A failed assertion here leaves Start only; the test goes on with layout_ still null.
    ASSERT_TRUE(link(name, Entry, o).setUp());
    // The calls below run as the plug-in's would: its resource file current.
    UseResFile(vfhost::host().plugin(name)->resFile);
    vfhost::Project& p = model().newProject("Book");
    layout_ = &model().newLayout(p, "Layout 1");
    model().makeCurrent(layout_, nullptr);
    // Style numbers count from 1 in list order, so Normal is 1 and the next style added is 2.
    layout_->charStyleSheets = {Char("Normal")};
    layout_->paraStyleSheets.clear();
    addDocPara(Para("Normal"));
  }
  void addDocChar(const txtstylerec& r) { layout_->charStyleSheets.push_back(r); }
  void addDocPara(const parastylerec& r) {
    vfhost::ParaStyleSheet s;
    s.record = r;
    // The stored copy must not share the caller's tab list pointer.
    s.record.tabs.tabs = nullptr;
    layout_->paraStyleSheets.push_back(s);
  }

  // The import's calls up to the placing of the styles.
  int32_t add(int16_t id, const void* record, bool para) {
    // The record travels in a temporary handle that is freed whatever the answer. The id is a
    // local copy, so a change the stub makes to it does not reach the test.
    Handle h = nullptr;
    PtrToHand(record, &h, Size(para ? sizeof(parastylerec) : sizeof(txtstylerec)));
    int32_t r = SM_STUB_AddStyle(&id, h, para);
    DisposeHandle(h);
    return r;
  }
  void begin() {
    SM_STUB_InitStyleManager(FourCC("WRD0"));
    SM_STUB_AddStylesPreference(FourCC("WRD0"), true);
  }
  // The id goes in the argument of its kind and the other is 0. A return of -99 means that the
  // stub wrote no number.
  int16_t map(int16_t id, bool para, int32_t* result = nullptr) {
    int16_t n = -99;
    int32_t r = SM_STUB_MapStyle(para ? id : 0, para ? 0 : id, &n, para);
    if (result) *result = r;
    return n;
  }
  std::vector<std::string> charNames() {
    std::vector<std::string> v;
    for (auto& r : layout_->charStyleSheets) v.push_back(NameOf(r.head));
    return v;
  }
  std::vector<std::string> paraNames() {
    std::vector<std::string> v;
    for (auto& s : layout_->paraStyleSheets) v.push_back(NameOf(s.record.head));
    return v;
  }
  // Reads entry i, in the order of adding, through the handle and returns a copy, so nothing
  // points into a block that may move. The index is not checked against the list's size.
  styleidentry entry(bool para, int i) { return reinterpret_cast<styleidentry*>(*(para ? paraidtofolian : charidtofolian))[i]; }
  vfhost::Dialogs& dialogs() { return vfhost::host().dialogs(); }

  vfhost::Layout* layout_ = nullptr;
};

}  // namespace wordfilter_test
