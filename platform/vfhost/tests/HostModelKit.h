// The fixture of the host model tests: a linked plug-in set up on the 78
// interface, a project with one layout, a text box and a picture box.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Undo.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"

// One fixture class for all the files (GoogleTest requires it of a suite),
// so the kit has a named namespace and its functions are inline.
namespace vfhost {
namespace hostmodel {

inline int32_t Setup(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

inline int32_t Entry(void* rec) {
  auto* a = static_cast<adactivaterec*>(rec);
  if (!(a->accept(FourCC("LINK"), 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->registerSetupCallback(ad::Callback<Setup>(), 7, 200, 0);
  return 0;
}

class HostModel : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(link("linked", Entry).setUp());
    project_ = &model().newProject("Book");
    layout_ = &model().newLayout(*project_, "Layout 1");
    text_ = &model().addTextBox(*layout_, "Hello", 0, 1);
    picture_ = &model().addPictureBox(*layout_, 1, 2);
    model().makeCurrent(layout_, text_);
  }
  Project* project_ = nullptr;
  Layout* layout_ = nullptr;
  Box* text_ = nullptr;
  Box* picture_ = nullptr;
};

using Runs = std::vector<std::pair<int32_t, int32_t>>;

inline std::string TextOf(const Story& s) { return std::string(*s.text, size_t(GetHandleSize(s.text))); }

// A character set of another font, its number.
inline int32_t AddFontSet(Layout& l, int16_t font) {
  txtattrib a{};
  a.font = font;
  l.charSets.push_back(a);
  l.charStyles.push_back(0);
  return int32_t(l.charSets.size() - 1);
}

// A style record in a handle, as a filter hands it to the add functions.
template <class R>
inline Handle StyleHandle(const std::string& name, R r = {}) {
  std::memset(r.head.name, 0, sizeof r.head.name);
  std::memcpy(r.head.name, name.data(), std::min<size_t>(name.size(), 63));
  Handle h = nullptr;
  PtrToHand(&r, &h, Size(sizeof r));
  return h;
}

inline std::vector<uint8_t> P(const std::string& s) {
  std::vector<uint8_t> p{uint8_t(s.size())};
  p.insert(p.end(), s.begin(), s.end());
  return p;
}

inline std::string StyleName(const stylehead& h) { return reinterpret_cast<const char*>(h.name); }

// The host's 'STR#' and 'MENU' resources, decoded from their big-endian
// bytes as read from the host's own file.
inline std::vector<std::string> HostStrings(int16_t id) {
  int16_t cur = CurResFile();
  UseResFile(host().resFile);
  Handle h = Get1Resource(FourCC("STR#"), id);
  UseResFile(cur);
  std::vector<std::string> items;
  if (!h) return items;
  const auto* d = reinterpret_cast<const uint8_t*>(*h);
  size_t at = 2, n = size_t(GetHandleSize(h));
  for (int i = 0, count = d[0] << 8 | d[1]; i < count && at < n; ++i, at += 1 + d[at])
    items.emplace_back(reinterpret_cast<const char*>(d + at + 1), d[at]);
  return items;
}

inline std::vector<std::string> FontMenuItems() {
  int16_t cur = CurResFile();
  UseResFile(host().resFile);
  Handle h = Get1Resource(FourCC("MENU"), 32);
  UseResFile(cur);
  std::vector<std::string> items;
  if (!h) return items;
  const auto* d = reinterpret_cast<const uint8_t*>(*h);
  size_t n = size_t(GetHandleSize(h));
  EXPECT_EQ(d[0] << 8 | d[1], 32);  // the menu's id
  size_t at = 14 + 1 + d[14];       // past id, size, definition, filler, enable flags and title
  while (at < n && d[at]) {
    items.emplace_back(reinterpret_cast<const char*>(d + at + 1), d[at]);
    at += 1 + d[at] + 4;  // icon, key, mark and style bytes
  }
  EXPECT_LT(at, n) << "the item list ends with a 0 byte";
  return items;
}

}  // namespace hostmodel
}  // namespace vfhost
