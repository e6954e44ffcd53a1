// The text-edit engine in a drawing port of the test's own, started with
// font 3 at 12 points (the port's fixed metrics), and fields made in it.
#pragma once

#include <string>

#include "XmlTestKit.h"
#include "xmlweave/VETextEdit.h"

namespace xmltest {

class FieldTest : public XmlTest {
 protected:
  void SetUp() override {
    XmlTest::SetUp();
    GetPort(&old_);
    port_ = CreateNewPort();
    SetPort(port_);
    style_.font = 3;
    style_.size = 12;
    style_.linkId = -1;
    ASSERT_EQ(veinit(&style_), noErr);
  }
  void TearDown() override {
    vedeinit();
    vefreestyles();
    SetPort(old_);
    DisposePort(port_);
    XmlTest::TearDown();
  }
  // A current field of the flags, 200 wide, holding the text.
  VEHandle Field(const std::string& text, long flags) {
    Rect view{0, 0, 50, 200};
    VEHandle f = nullptr;
    EXPECT_EQ(venew(&f, &view, nullptr, 200, nullptr, flags, &style_, 0), noErr);
    EXPECT_EQ(vesettext(f, reinterpret_cast<const unsigned char*>(text.data()), long(text.size()), 0), noErr);
    vesetcurrentfield(f);
    return f;
  }
  // The field's text as the engine hands it out (two bytes for a wide
  // character), all of it.
  static std::string Text(VEHandle f) {
    long n = 0;
    vegetchars(f, 0, (**f).length, 1, nullptr, &n);
    std::string s(size_t(n), '\0');
    vegetchars(f, 0, (**f).length, 1, reinterpret_cast<unsigned char*>(s.data()), &n);
    s.resize(size_t(n));
    return s;
  }

  GrafPtr old_ = nullptr;
  CGrafPtr port_ = nullptr;
  VESTYLEREC style_{};
};

}  // namespace xmltest
