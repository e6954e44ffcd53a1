// The host model: fonts, font lists and colours.
#include "HostModelKit.h"

namespace vfhost {
namespace hostmodel {

// Fonts by name as written, by font-menu item and by number.
TEST_F(HostModel, FontsByNameAndNumber) {
  struct Row {
    const char* name;
    int16_t selector;
    bool found;
    int16_t font;
  } rows[] = {{"Times", 3, true, 20},          {"times", 3, false, 0},       {"times", 1, true, 20},
              {"Chicago", 3, true, 0},         {"GrHelvetica", 1, true, 18944}, {"Helvetica CE", 3, true, 30720},
              {"No Such Font", 1, false, 0},   {"", 1, false, 0},            {"Times", 7, false, 0}};
  for (const Row& r : rows) {
    std::vector<uint8_t> name = P(r.name);
    int16_t font = -7;
    EXPECT_EQ(ad::adfont_775(&font, name.data(), r.selector, nullptr) != 0, r.found) << r.name;
    EXPECT_EQ(font, r.found ? r.font : int16_t(-7)) << r.name;
  }
  uint8_t name[256];
  for (int16_t selector : {4, 5}) {
    int16_t font = 19456;
    ASSERT_EQ(ad::adfont_775(&font, name, selector, nullptr), 1);
    EXPECT_EQ(cl::PView(name), "Helvetica CY");
    font = 999;
    EXPECT_EQ(ad::adfont_775(&font, name, selector, nullptr), 0);
    EXPECT_EQ(name[0], 0);
  }
  EXPECT_EQ(GetScriptVariable(smGreek, smScriptSysFond), 18944);
  EXPECT_EQ(GetScriptVariable(smCyrillic, smScriptSysFond), 19456);
  EXPECT_EQ(GetScriptVariable(smCentralEuroRoman, smScriptAppFond), 30720);
}

// The fonts used: distinct numbers in the order of first use, each with its script.
TEST_F(HostModel, FontsUsedAreWordPairs) {
  int32_t first = layout_->charSets.at(size_t(model().charSetAt(*text_->story, 0))).font;
  txtattrib greek = layout_->charSets[size_t(model().charSetAt(*text_->story, 0))];
  greek.font = 18944;
  layout_->charSets.push_back(greek);
  int32_t set = int32_t(layout_->charSets.size() - 1);
  ASSERT_EQ(model().insertText(*text_->story, 5, " ab", 3, set), 0);
  ASSERT_EQ(model().insertText(*text_->story, 8, "!", 1, 0), 0);
  Handle h = ad::adfont_776();
  ASSERT_NE(h, nullptr);
  std::vector<int16_t> words(size_t(GetHandleSize(h)) / 2);
  std::memcpy(words.data(), *h, words.size() * 2);
  DisposeHandle(h);
  EXPECT_EQ(words, (std::vector<int16_t>{int16_t(first), int16_t(FontToScript(int16_t(first))), 18944, 6}));
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adfont_776(), nullptr);
}

TEST_F(HostModel, MissingFontReportsAreRecorded) {
  size_t before = model().missingFontReports.size();
  int32_t doc = 0;
  ASSERT_EQ(ad::addoc_509(&doc), 0);
  EXPECT_EQ(ad::adfont_766(doc), 0);
  ASSERT_EQ(model().missingFontReports.size(), before + 1);
  EXPECT_EQ(model().missingFontReports.back(), layout_->ref);
}

// The font menu holds every font of the font table once, in the order of the
// host's string comparison (its readers search it by halves), and each item
// is a font-menu name the font group knows.
TEST_F(HostModel, TheFontMenuIsTheFontTableInTheHostsOrder) {
  std::vector<std::string> items = FontMenuItems();
  ASSERT_FALSE(items.empty());
  for (size_t i = 1; i < items.size(); ++i) {
    std::vector<uint8_t> a = P(items[i - 1]), b = P(items[i]);
    EXPECT_LT(ad::adnumstr_1111(a.data(), b.data()), 0) << items[i - 1] << " before " << items[i];
  }
  std::vector<std::string> table;
  for (int32_t f = 0; f <= 32767; ++f) {
    Str255 name;
    GetFontName(int16_t(f), name);
    if (name[0] && f != applFont) table.emplace_back(cl::PView(name));
  }
  std::vector<std::string> sorted = items;
  std::sort(sorted.begin(), sorted.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(sorted, table);
  for (const std::string& item : items) {
    std::vector<uint8_t> name = P(item);
    int16_t font = -7;
    ASSERT_EQ(ad::adfont_775(&font, name.data(), 1, nullptr), 1) << item;
    Str255 back;
    GetFontName(font, back);
    EXPECT_EQ(cl::PView(back), item);
  }
}

// A new document's colours 0 to 7, named by the host's resource file: found
// by name, walked in order, their names and RGB values.
TEST_F(HostModel, ColoursOfANewDocument) {
  struct Row {
    int16_t colour;
    rgbrec rgb;
  } rows[] = {{0, {0xFFFF, 0xFFFF, 0xFFFF}}, {1, {0, 0, 0}},          {2, {0xFFFF, 0, 0}},
              {3, {0, 0xFFFF, 0}},           {4, {0, 0, 0xFFFF}},     {5, {0, 0xFFFF, 0xFFFF}},
              {6, {0xFFFF, 0, 0xFFFF}},      {7, {0xFFFF, 0xFFFF, 0}}};
  std::vector<std::string> names = HostStrings(7000);
  ASSERT_EQ(names.size(), 8u);
  Handle list = ad::adcolor_343();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ad::adcolor_322(), 8);
  EXPECT_EQ(ad::adcolor_359(list), 8);
  int16_t walked = ad::adcolor_358(list, 0);
  for (const Row& r : rows) {
    EXPECT_EQ(walked, r.colour);
    walked = ad::adcolor_361(list, 0, walked);
    std::vector<uint8_t> name = P(names[size_t(r.colour)]);
    EXPECT_EQ(ad::adcolor_363(list, name.data(), 0), r.colour) << names[size_t(r.colour)];
    EXPECT_EQ(ad::adcolor_363(nullptr, name.data(), 8), r.colour);
    uint8_t got[256];
    ASSERT_EQ(ad::adcolor_369(nullptr, r.colour, 0, 256, got), 1);
    EXPECT_EQ(cl::PView(got), names[size_t(r.colour)]);
    rgbrec rgb{1, 2, 3};
    ASSERT_EQ(ad::adcolor_378(list, r.colour, 0x10000, &rgb), 1);
    EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}),
              std::vector<uint16_t>({r.rgb.red, r.rgb.green, r.rgb.blue}));
  }
  EXPECT_EQ(walked, -4);
  EXPECT_NE(walked & 0x8000, 0);
  std::vector<uint8_t> unknown = P("Mauve"), caseOnly = P("red");
  EXPECT_EQ(ad::adcolor_363(list, unknown.data(), 8), -4);
  EXPECT_EQ(ad::adcolor_363(list, caseOnly.data(), 8), -4);
  uint8_t cut[4];
  ASSERT_EQ(ad::adcolor_369(list, 6, 0, 4, cut), 1);
  EXPECT_EQ(cl::PView(cut), "Mag");  // length - 1 characters
  EXPECT_EQ(ad::adcolor_369(list, 8, 0, 256, cut), 0);
  Layout& other = model().newLayout(*project_, "Layout 2");
  EXPECT_NE(other.colorList, list);
  EXPECT_EQ(other.colors.size(), 8u);
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adcolor_343(), nullptr);
  EXPECT_EQ(ad::adcolor_322(), 0);
  EXPECT_EQ(ad::adcolor_363(nullptr, unknown.data(), 0), -4);
  EXPECT_EQ(ad::adcolor_359(list), 8);  // a named list needs no current document
}

// A colour made as the filters make one: new, named, its RGB turned into a
// 'VRGB' block and set; then read back through every function.
TEST_F(HostModel, ANewColourFromItsComponents) {
  Handle list = ad::adcolor_343();
  int16_t c = ad::adcolor_364(list, 9);
  ASSERT_EQ(c, 8);
  EXPECT_EQ(ad::adcolor_378(list, c, 0x10000, nullptr), 0);
  rgbrec rgb{};
  EXPECT_EQ(ad::adcolor_378(list, c, 0x10000, &rgb), 0);  // no specification yet
  EXPECT_EQ(ad::adcolor_372(list, c, 1), nullptr);
  std::vector<uint8_t> name = P("RTF R(FF)G(0)B(80)");
  ASSERT_EQ(ad::adcolor_371(list, c, 0, name.data()), 1);
  const uint16_t comps[6] = {0xFFFF, 0, 0x8080, 9, 9, 9};
  colorblock block{};
  ASSERT_EQ(ad::adcc_274(FourCC("VRGB"), comps, &block), 1);
  const uint16_t* back = ad::adcc_275(FourCC("VRGB"), &block);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(back, back + 3), std::vector<uint16_t>(comps, comps + 3));
  ASSERT_EQ(ad::adcolor_373(list, c, 1, FourCC("VRGB"), &block), 1);
  EXPECT_EQ(ad::adcolor_363(nullptr, name.data(), 0), c);
  EXPECT_EQ(ad::adcolor_361(list, 0, 7), c);
  EXPECT_EQ(ad::adcolor_322(), 9);
  const colorspec* own = ad::adcolor_372(list, c, 1);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->model, FourCC("VRGB"));
  EXPECT_EQ(own->block.component[2], 0x8080);
  EXPECT_EQ(ad::adcolor_372(list, c, 2), nullptr);  // no library specification
  // A copy of the block by its length byte is the block.
  colorblock copy{};
  std::memcpy(&copy, &own->block, 1 + own->block.length);
  EXPECT_EQ(ad::adcc_251(FourCC("VRGB"), &copy), 1);
  ASSERT_EQ(ad::adcolor_378(list, c, 0x8000, &rgb), 1);  // half way to white
  EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}), std::vector<uint16_t>({0xFFFF, 0x7FFF, 0xC03F}));
  ASSERT_EQ(ad::adcolor_378(list, c, 0, &rgb), 1);
  EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}), std::vector<uint16_t>({0xFFFF, 0xFFFF, 0xFFFF}));
  // A block of another model, or none, is refused and changes nothing.
  colorblock cmyk{};
  ASSERT_EQ(ad::adcc_274(FourCC("VCMK"), comps, &cmyk), 1);
  EXPECT_EQ(ad::adcolor_373(list, c, 1, FourCC("VRGB"), &cmyk), 0);
  EXPECT_EQ(ad::adcolor_373(list, c, 1, FourCC("PnHx"), &block), 0);
  EXPECT_EQ(ad::adcolor_373(list, c, 3, FourCC("VRGB"), &block), 0);
  EXPECT_EQ(ad::adcolor_372(list, c, 1)->model, FourCC("VRGB"));
  // RGB values of the other models' colours; LAB and XYZ have none.
  struct Row {
    OSType model;
    uint16_t comps[6];
    bool found;
    rgbrec rgb;
  } rows[] = {{FourCC("VCMK"), {0, 0, 0, 0}, true, {0xFFFF, 0xFFFF, 0xFFFF}},
              {FourCC("VCMK"), {0, 0, 0, 0xFFFF}, true, {0, 0, 0}},
              {FourCC("VCMK"), {0xFFFF, 0, 0x8000, 0}, true, {0, 0xFFFF, 0x7FFF}},
              {FourCC("VHSB"), {0, 0xFFFF, 0xFFFF}, true, {0xFFFF, 0, 0}},
              {FourCC("VHSB"), {0x8000, 0xFFFF, 0xFFFF}, true, {0, 0xFFFF, 0xFFFF}},
              {FourCC("VHSB"), {0x1234, 0, 0x8000}, true, {0x8000, 0x8000, 0x8000}},
              {FourCC("VLAB"), {0x8000, 0, 0}, false, {}},
              {FourCC("VXYZ"), {1, 2, 3}, false, {}}};
  for (const Row& r : rows) {
    colorblock b{};
    ASSERT_EQ(ad::adcc_274(r.model, r.comps, &b), 1);
    ASSERT_EQ(ad::adcolor_373(list, c, 1, r.model, &b), 1);
    rgb = {1, 2, 3};
    ASSERT_EQ(ad::adcolor_378(list, c, 0x10000, &rgb) != 0, r.found) << r.comps[0];
    if (r.found) {
      EXPECT_EQ(std::vector<uint16_t>({rgb.red, rgb.green, rgb.blue}),
                std::vector<uint16_t>({r.rgb.red, r.rgb.green, r.rgb.blue}))
          << r.comps[0] << " " << r.comps[1] << " " << r.comps[2];
    }
  }

  // Properties are the test's.
  EXPECT_EQ(ad::adcolor_384(list, c, 101), 0);
  layout_->colors.back().properties.insert(101);
  EXPECT_EQ(ad::adcolor_384(nullptr, c, 101), 1);
  EXPECT_EQ(ad::adcolor_384(list, c, 104), 0);
  EXPECT_EQ(ad::adcolor_384(list, 99, 101), 0);
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adcolor_364(nullptr, 0), -4);
}

// The colour models: each usable, walked in order, named, and its block of
// components given back whole; a block is only its own model's.
TEST_F(HostModel, ColourModelsAndTheirBlocks) {
  struct Row {
    OSType model;
    const char* name;
    size_t components;
  } rows[] = {{FourCC("VRGB"), "RGB", 3}, {FourCC("VCMK"), "CMYK", 4}, {FourCC("VHSB"), "HSB", 3},
              {FourCC("VLAB"), "LAB", 3}, {FourCC("VXYZ"), "XYZ", 3}, {FourCC("PnPS"), "ProSim", 2}};
  const uint16_t comps[6] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
  OSType walked = ad::adcc_246();
  for (const Row& r : rows) {
    EXPECT_EQ(walked, r.model);
    walked = ad::adcc_247(walked);
    EXPECT_EQ(ad::adcc_239(r.model), 1);
    uint8_t name[256];
    ASSERT_EQ(ad::adcc_249(r.model, 0, 256, name), 1);
    EXPECT_EQ(cl::PView(name), r.name);
    colorblock b{};
    ASSERT_EQ(ad::adcc_274(r.model, comps, &b), 1);
    EXPECT_EQ(ad::adcc_251(r.model, &b), 1);
    const uint16_t* back = ad::adcc_275(r.model, &b);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(back, back + r.components), std::vector<uint16_t>(comps, comps + r.components));
    for (size_t k = r.components; k < 6; ++k) EXPECT_EQ(b.component[k], 0) << r.name;
    OSType other = r.components == 4 ? FourCC("VRGB") : FourCC("VCMK");
    EXPECT_EQ(ad::adcc_251(other, &b), 0) << r.name;
    EXPECT_EQ(ad::adcc_275(other, &b), nullptr) << r.name;
  }
  EXPECT_EQ(walked, 0u);
  colorblock b{};
  EXPECT_EQ(ad::adcc_239(FourCC("PnHx")), 0);
  EXPECT_EQ(ad::adcc_274(FourCC("PnHx"), comps, &b), 0);
  EXPECT_EQ(ad::adcc_247(FourCC("PnHx")), 0u);
  uint8_t name[256];
  EXPECT_EQ(ad::adcc_249(FourCC("PnHx"), 0, 256, name), 0);
}

// The library model: a page and an entry, read back as two values; its
// colours built from a page and entry; the process ink a CMYK block names.
TEST_F(HostModel, LibraryColoursAndProcessInks) {
  colorblock lib{};
  ASSERT_EQ(ad::adcc_299(FourCC("VCMK"), 3, 7, FourCC("PnPS"), &lib), 1);
  const Fixed* v = ad::adcc_296(FourCC("PnPS"), &lib);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 7);
  EXPECT_EQ(ad::adcc_296(FourCC("VCMK"), &lib), nullptr);
  EXPECT_EQ(ad::adcc_299(FourCC("VCMK"), 3, 7, FourCC("VRGB"), &lib), 0) << "no other library";
  const uint16_t magenta[4] = {0, 0xFFFF, 0, 0};
  colorblock cmyk{};
  ASSERT_EQ(ad::adcc_274(FourCC("VCMK"), magenta, &cmyk), 1);
  EXPECT_EQ(ad::adcc_291(FourCC("VCMK"), &cmyk), 1);
  Handle list = ad::adcolor_343();
  EXPECT_EQ(ad::adcolor_384(list, 5, 107), 1);
  EXPECT_EQ(ad::adcolor_384(list, 2, 107), 0);
  EXPECT_EQ(ad::adcolor_384(list, 2, 1), 0);
  ASSERT_EQ(ad::adcolor_385(list, 2, 1, 1), 1);
  EXPECT_EQ(ad::adcolor_384(list, 2, 1), 1) << "a spot colour has property 1";
  EXPECT_EQ(ad::adcolor_372(list, 2, 3), nullptr);
  ASSERT_EQ(ad::adcolor_404(list, 2, 2), 1);
  const colorspec* own = ad::adcolor_372(list, 2, 1);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(OSType(own->model), FourCC("VRGB")) << "a colour with a specification keeps it";
}

// A document's font list as the filters use it: the fonts its text and
// style sheets use, read entry by entry from offset 2; a missing font added
// with its details is kept, found by name and number with the list, and
// later calls add newly used fonts after it.
TEST_F(HostModel, DocumentFontLists) {
  ASSERT_EQ(model().insertText(*text_->story, 5, " ab", 3, AddFontSet(*layout_, 18944)), 0);
  ASSERT_EQ(ad::adfont_4721(layout_->number), 0);
  Handle list = nullptr;
  ASSERT_EQ(ad::adfont_771(&list), 0);
  ASSERT_NE(list, nullptr);
  auto entries = [&] {
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    std::vector<std::pair<int16_t, std::string>> out;
    int32_t cursor = 2;
    for (int16_t i = 0; i < count; ++i) {
      fontlistentry e;
      std::memset(&e, 0xAA, sizeof e);
      EXPECT_EQ(ad::adfont_767(list, &e, &cursor, 1), 0);
      EXPECT_EQ(cl::PView(e.altname), cl::PView(e.name));
      out.emplace_back(e.number, std::string(cl::PView(e.name)));
    }
    int32_t end = cursor;
    fontlistentry e{};
    EXPECT_EQ(ad::adfont_767(list, &e, &cursor, 1), paramErr);  // past the last
    EXPECT_EQ(cursor, end);
    return out;
  };
  using Entries = std::vector<std::pair<int16_t, std::string>>;
  EXPECT_EQ(entries(), (Entries{{0, "Chicago"}, {18944, "GrHelvetica"}}));

  // Adding a missing font as the WordPerfect import does.
  Handle details = nullptr;
  ASSERT_EQ(ad::adfont_772(&details), 0);
  ASSERT_NE(details, nullptr);
  fontlistentry e{};
  e.number = -2;
  cl::PSet(e.name, "Frutiger");
  cl::PSet(e.altname, "Frutiger");
  fontlistdetail d{};
  d.number = -2;
  std::memset(d.flags, 1, 4);
  int32_t size = 0;
  ASSERT_EQ(ad::adfont_768(list, details, &e, &d, &size, 2), 0);
  EXPECT_EQ(size, GetHandleSize(list));
  EXPECT_EQ(GetHandleSize(details), 14 + 3);
  int16_t count = 0;
  std::memcpy(&count, *list, 2);
  ++count;  // the caller counts the entry
  std::memcpy(*list, &count, 2);
  std::vector<uint8_t> name = P("frutiger");
  int16_t font = 0;
  EXPECT_EQ(ad::adfont_775(&font, name.data(), 1, nullptr), 0);
  ASSERT_EQ(ad::adfont_775(&font, name.data(), 1, list), 1);
  EXPECT_EQ(font, -2);
  EXPECT_EQ(ad::adfont_775(&font, name.data(), 3, list), 0);  // as written only
  uint8_t back[256];
  font = -2;
  EXPECT_EQ(ad::adfont_775(&font, back, 4, nullptr), 0);
  ASSERT_EQ(ad::adfont_775(&font, back, 4, list), 1);
  EXPECT_EQ(cl::PView(back), "Frutiger");

  // The document keeps its list: the entry stays, a font used since joins.
  ASSERT_EQ(model().insertText(*text_->story, 0, "x", 1, AddFontSet(*layout_, 20)), 0);
  Handle again = nullptr;
  ASSERT_EQ(ad::adfont_771(&again), 0);
  EXPECT_EQ(again, list);
  EXPECT_EQ(entries(), (Entries{{0, "Chicago"}, {18944, "GrHelvetica"}, {-2, "Frutiger"}, {20, "Times"}}));

  // 4721 chooses another document's list; -1 goes back to the current one.
  Layout& other = model().newLayout(*project_, "Layout 2");
  ASSERT_EQ(ad::adfont_4721(other.number), 0);
  ASSERT_EQ(ad::adfont_771(&again), 0);
  EXPECT_NE(again, list);
  EXPECT_EQ(ad::adfont_4721(99), paramErr);
  ASSERT_EQ(ad::adfont_4721(-1), 0);
  ASSERT_EQ(ad::adfont_771(&again), 0);
  EXPECT_EQ(again, list);
  model().makeCurrent(nullptr);
  EXPECT_EQ(ad::adfont_771(&again), paramErr);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(ad::adfont_772(&details), paramErr);
  EXPECT_EQ(details, nullptr);
}

}  // namespace hostmodel
}  // namespace vfhost
