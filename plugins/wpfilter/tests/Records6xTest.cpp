// The 6.x export's records, byte for byte, and a document made of them
// read back by libwpd's wpd2raw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "wpfilter/Records6x.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs one writer on a zeroed buffer and keeps as many bytes as it says it wrote. The returned
// count is the only source of the length, so a writer must not go past 1024 bytes.
Bytes Written(const std::function<size_t(uint8_t*)>& f) {
  uint8_t buf[1024] = {};
  size_t n = f(buf);
  return Bytes(buf, buf + n);
}

// One expected record. The write call is held back in a lambda so that all writers, whatever their
// arguments, can run through Written.
struct Case {
  const char* name;
  std::function<size_t(uint8_t*)> write;
  Bytes bytes;
};

TEST(Records6x, BytesOfEveryRecord) {
  // Plain records run group, subgroup, total size, flags, data size, data, total size, group, with
  // sizes low byte first. set_line_height_60 with 0x0258 has 2 data bytes, so its total is 10 + 2
  // = 12. Where the flags byte has 0x80 set, a count of 1 and a two-byte packet id come before the
  // data size: new_font_60 has 8 data bytes and a total of 13 + 8 = 21. Negative values are two's
  // complement, so -50 gives 0xCE, 0xFF. The records from 0xF0 to 0xF3 carry no size at all.
  const Case cases[] = {
      {"set_line_height_60", [](uint8_t* o) { return set_line_height_60(o, 0x0258); },
       {0xD3, 0x00, 12, 0, 0, 2, 0, 0x58, 0x02, 12, 0, 0xD3}},
      {"set_lead_adjust_60", [](uint8_t* o) { return set_lead_adjust_60(o, 0xFFEC); },
       {0xD3, 0x07, 12, 0, 0, 2, 0, 0xEC, 0xFF, 12, 0, 0xD3}},
      {"just_mode_60", [](uint8_t* o) { return just_mode_60(o, 1); }, {0xD3, 0x05, 11, 0, 0, 1, 0, 1, 11, 0, 0xD3}},
      {"spc_aft_para_60", [](uint8_t* o) { return spc_aft_para_60(o, 0x00010000); },
       {0xD3, 0x0A, 14, 0, 0, 4, 0, 0x00, 0x00, 0x01, 0x00, 14, 0, 0xD3}},
      {"frst_ln_indt_60", [](uint8_t* o) { return frst_ln_indt_60(o, 600); },
       {0xD3, 0x0B, 12, 0, 0, 2, 0, 0x58, 0x02, 12, 0, 0xD3}},
      {"left_mrg_adj_60", [](uint8_t* o) { return left_mrg_adj_60(o, 1200); },
       {0xD3, 0x0C, 12, 0, 0, 2, 0, 0xB0, 0x04, 12, 0, 0xD3}},
      {"right_mrg_adj_60", [](uint8_t* o) { return right_mrg_adj_60(o, 1); },
       {0xD3, 0x0D, 12, 0, 0, 2, 0, 1, 0, 12, 0, 0xD3}},
      {"widow_orphan_60", [](uint8_t* o) { return widow_orphan_60(o, 1); },
       {0xD1, 0x06, 11, 0, 0, 1, 0, 1, 11, 0, 0xD1}},
      {"set_und_sp_mode_60", [](uint8_t* o) { return set_und_sp_mode_60(o, 0); },
       {0xD4, 0x02, 11, 0, 0, 1, 0, 0, 11, 0, 0xD4}},
      {"hor_adv_pg_pos_60", [](uint8_t* o) { return hor_adv_pg_pos_60(o, 0x0102); },
       {0xD4, 0x04, 13, 0, 0, 3, 0, 0, 0x02, 0x01, 13, 0, 0xD4}},
      {"char_color_60", [](uint8_t* o) { return char_color_60(o, 0x11, 0x22, 0x33); },
       {0xD4, 0x18, 13, 0, 0, 3, 0, 0x11, 0x22, 0x33, 13, 0, 0xD4}},
      {"char_shade_chg_60", [](uint8_t* o) { return char_shade_chg_60(o, 50); },
       {0xD4, 0x19, 11, 0, 0, 1, 0, 50, 11, 0, 0xD4}},
      {"new_font_60", [](uint8_t* o) { return new_font_60(o, 4, 600); },
       {0xD4, 0x1A, 21, 0, 0x80, 1, 4, 0, 8, 0, 0, 0, 255, 0, 255, 0, 0x58, 0x02, 21, 0, 0xD4}},
      {"font_size_chg_60", [](uint8_t* o) { return font_size_chg_60(o, 5, 600); },
       {0xD4, 0x1B, 21, 0, 0x80, 1, 5, 0, 8, 0, 0x58, 0x02, 0, 0, 0, 0, 0x58, 0x02, 21, 0, 0xD4}},
      {"set_dot_lead_60", [](uint8_t* o) { return set_dot_lead_60(o, '.', 1); },
       {0xD4, 0x1E, 13, 0, 0, 3, 0, '.', 0, 1, 13, 0, 0xD4}},
      {"char_wdth_60", [](uint8_t* o) { return char_wdth_60(o, -50); },
       {0xD4, 0x23, 14, 0, 0, 4, 0, 0xCE, 0xFF, 0, 0, 14, 0, 0xD4}},
      {"char_begin_on_60", [](uint8_t* o) { return char_begin_on_60(o, 3); },
       {0xDD, 0x00, 16, 0, 0x82, 1, 3, 0, 3, 0, 3, 0, 0xFF, 16, 0, 0xDD}},
      {"char_begin_off_60", [](uint8_t* o) { return char_begin_off_60(o); }, {0xDD, 0x01, 10, 0, 3, 0, 0, 10, 0, 0xDD}},
      {"char_end_on_60", [](uint8_t* o) { return char_end_on_60(o, 3); },
       {0xDD, 0x02, 16, 0, 0x82, 1, 3, 0, 3, 0, 3, 0, 0xFF, 16, 0, 0xDD}},
      {"char_end_off_60", [](uint8_t* o) { return char_end_off_60(o); }, {0xDD, 0x03, 10, 0, 3, 0, 0, 10, 0, 0xDD}},
      {"para_begin_on_60", [](uint8_t* o) { return para_begin_on_60(o, 1); },
       {0xDD, 0x04, 16, 0, 0x82, 1, 1, 0, 3, 0, 1, 0, 0xFF, 16, 0, 0xDD}},
      {"para_begin_off_60", [](uint8_t* o) { return para_begin_off_60(o); }, {0xDD, 0x05, 10, 0, 3, 0, 0, 10, 0, 0xDD}},
      {"para_2_begin_on_60", [](uint8_t* o) { return para_2_begin_on_60(o, 2); },
       {0xDD, 0x06, 15, 0, 0x82, 1, 2, 0, 2, 0, 2, 0, 15, 0, 0xDD}},
      {"para_2_begin_off_60", [](uint8_t* o) { return para_2_begin_off_60(o); },
       {0xDD, 0x07, 10, 0, 3, 0, 0, 10, 0, 0xDD}},
      {"para_end_on_60", [](uint8_t* o) { return para_end_on_60(o, 2); },
       {0xDD, 0x08, 15, 0, 0x83, 1, 2, 0, 2, 0, 2, 0, 15, 0, 0xDD}},
      {"para_end_off_60", [](uint8_t* o) { return para_end_off_60(o); }, {0xDD, 0x09, 10, 0, 3, 0, 0, 10, 0, 0xDD}},
      {"tab_60", [](uint8_t* o) { return tab_60(o); }, {0xE0, 0x11, 0x0A, 0, 0, 0, 0, 0x0A, 0, 0xE0}},
      {"extend_char_60", [](uint8_t* o) { return extend_char_60(o, 0x1A, 1); }, {0xF0, 0x1A, 1, 0xF0}},
      {"undo_60", [](uint8_t* o) { return undo_60(o, 1, 80); }, {0xF1, 1, 80, 0, 0xF1}},
      {"attribute_change_60 on", [](uint8_t* o) { return attribute_change_60(o, true, 0x0C); }, {0xF2, 0x0C, 0xF2}},
      {"attribute_change_60 off", [](uint8_t* o) { return attribute_change_60(o, false, 0x08); }, {0xF3, 0x08, 0xF3}},
  };
  // The name is printed because the bytes alone would not show which writer failed, and EXPECT
  // lets the remaining cases run.
  for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.bytes) << c.name;
}

// Every variable-length record carries its total size at both ends and its
// data size, so that a reader can skip it by its size alone.
TEST(Records6x, VariableLengthSizes) {
  // A mix of plain records and records with a packet id. The writers for 0xF0 to 0xF3 are not in
  // this list, since the checks below read size fields those records lack.
  const std::function<size_t(uint8_t*)> writers[] = {
      [](uint8_t* o) { return set_line_height_60(o, 1); }, [](uint8_t* o) { return just_mode_60(o, 3); },
      [](uint8_t* o) { return spc_aft_para_60(o, -1); },  [](uint8_t* o) { return hor_adv_pg_pos_60(o, 9); },
      [](uint8_t* o) { return new_font_60(o, 7, 1); },    [](uint8_t* o) { return char_begin_on_60(o, 2); },
      [](uint8_t* o) { return para_end_on_60(o, 2); },    [](uint8_t* o) { return para_end_off_60(o); },
      [](uint8_t* o) { return char_wdth_60(o, 250); },    [](uint8_t* o) { return tab_60(o); },
  };
  for (const auto& w : writers) {
    Bytes b = Written(w);
    // Ten bytes is a record with no data, such as tab_60. The check must stop the test here,
    // because the indexes below reach up to byte 9.
    ASSERT_GE(b.size(), 10u);
    size_t total = b[2] | b[3] << 8;
    // The high bit of the flags byte marks a record with packet ids, whatever the lower bits hold:
    // 0x80, 0x82 and 0x83 all count.
    bool packet = b[4] & 0x80;
    // The data size follows the flags directly at 5. With a packet, the count takes byte 5 and the
    // id bytes 6 and 7, which moves it to 8. That holds for exactly one packet id; a writer with
    // more would need another offset here.
    size_t at = packet ? 8 : 5;
    EXPECT_EQ(total, b.size()) << int(b[0]) << '/' << int(b[1]);
    // What is left after the fixed parts: 10 bytes for a plain record, and 3 more for the count
    // and one id.
    EXPECT_EQ(size_t(b[at] | b[at + 1] << 8), total - (packet ? 13 : 10));
    EXPECT_EQ(size_t(b[b.size() - 3] | b[b.size() - 2] << 8), total);
    EXPECT_EQ(b.back(), b.front());
  }
}

TEST(Records6x, TabSetOfThreeStops) {
  // Each writer returns its own length, so n is where the next piece goes. The three kinds of call
  // form one record and must come in this order.
  Bytes b = Written([](uint8_t* o) {
    size_t n = tab_set_strt_60(o, 0, 3);
    n += tab_set_repeat_60(o + n, 0, 600);
    n += tab_set_repeat_60(o + n, 1, 1200);
    n += tab_set_repeat_60(o + n, 0x10, 1800);
    // The end needs the number of stops again, as it repeats the total size. It must be the number
    // given to the start, or the two sizes differ.
    return n + tab_set_end_60(o + n, 3);
  });
  // The data is 4 leading bytes, the last of them the count 3, then 3 bytes a stop: 4 + 3 * 3 =
  // 13, and 13 + 10 = 23 in total. The last stop shows the layout: 0x10, then 1800 = 0x0708 as
  // 0x08, 0x07.
  EXPECT_EQ(b, (Bytes{0xD3, 0x04, 23, 0, 0, 13, 0, 1, 0, 0, 3, 0, 0x58, 0x02, 1, 0xB0, 0x04, 0x10, 0x08, 0x07,
                      23, 0, 0xD3}));
}

TEST(Records6x, PrefixRecords) {
  Bytes h = Written([](uint8_t* o) { return prefix_60(o, 0x01020304, 6); });
  EXPECT_EQ(h, (Bytes{0xFF, 'W', 'P', 'C', 4, 3, 2, 1, 1, 10, 2, 0, 0, 0, 0, 0, 2, 0, 6, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The first two arguments take a byte each, while the last two are written as four bytes, lowest
  // first.
  EXPECT_EQ(Written([](uint8_t* o) { return Index_60(o, 0x0B, 0x30, 1, 140, 0x0A0B0C0D); }),
            (Bytes{0x0B, 0x30, 1, 0, 0, 0, 140, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}));

  // The name is stored as two-byte characters from offset 24, so character 16, the final r, is at
  // 56 and the closing zero at 58. Byte 22 counts 4 words besides the 17 characters: 2 * (17 + 4)
  // = 42.
  Bytes f = Written([](uint8_t* o) { return font_descript_60(o, 0x1234, true, "Helvetica Regular", 17); });
  ASSERT_EQ(f.size(), 140u);
  EXPECT_EQ(f[10], 0x34);
  EXPECT_EQ(f[11], 0x12);
  EXPECT_EQ(f[16], 0x04);
  EXPECT_EQ(f[22], 42);
  EXPECT_EQ(f[24], 'H');
  EXPECT_EQ(f[25], 0);
  EXPECT_EQ(f[24 + 2 * 16], 'r');
  EXPECT_EQ(f[24 + 2 * 17], 0);
  const std::string longname(70, 'x');
  // The record stays at 140 bytes, which leaves (140 - 24) / 2 = 58 words for the name. The x at
  // 138 is in word 57, the last one, so a name this long has no closing zero.
  Bytes g = Written([&](uint8_t* o) { return font_descript_60(o, 0, false, longname.c_str(), longname.size()); });
  ASSERT_EQ(g.size(), 140u);  // cut to the 58 words it has
  EXPECT_EQ(g[22], 2 * (58 + 4));
  EXPECT_EQ(g[138], 'x');

  // The record has a fixed size: the name field starts at 34 and holds 12 words, the description
  // starts at 58.
  Bytes s = Written([](uint8_t* o) { return style_descript_60(o, 1, 2, 77, 3, "Heading Number One", 18); });
  ASSERT_EQ(s.size(), 120u);
  EXPECT_EQ(Bytes(s.begin(), s.begin() + 34),
            (Bytes{1, 0, 2, 0, 4, 0, 0, 0, 120, 0, 0, 0, 77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 4, 3, 0,
                   60, 0}));
  std::string name, desc;
  for (int i = 0; i < 12; i++) name += char(s[34 + 2 * i]);
  for (int i = 0; i < 30; i++) desc += char(s[58 + 2 * i]);
  // Eleven characters and a zero fill the 12 words, so the name is cut after Num. Comparing the
  // zero as well proves that a cut name is still closed.
  EXPECT_EQ(name, std::string("Heading Num") + '\0');
  // c_str() ends the comparison at the first zero and so leaves out the padding of the field.
  EXPECT_EQ(desc.c_str(), std::string("Imported from Varlo Folian"));
  // The second argument is 2 as above, yet byte 2 must come out as 0, so the writer has to drop it
  // for this kind of style.
  Bytes c = Written([](uint8_t* o) { return style_descript_60(o, 0, 2, 0, 4, "Em", 2); });
  EXPECT_EQ(c[2], 0);  // a character style has no next style
  EXPECT_EQ(c[28], 2);
}

// A document of header and records alone, read by libwpd: it must skip or
// honour every record and keep the text between them.
TEST(Records6x, LibwpdReadsTheRecords) {
  uint8_t buf[1024];
  // The text starts at 30, right behind the prefix, which is itself 30 bytes long.
  size_t n = prefix_60(buf, 30, 1);
  // The argument is evaluated before n grows, so each writer still gets the old end of the buffer
  // as its place.
  auto add = [&](size_t k) { n += k; };
  add(tab_set_strt_60(buf + n, 0, 2));
  add(tab_set_repeat_60(buf + n, 0, 1200));
  add(tab_set_repeat_60(buf + n, 0, 2400));
  add(tab_set_end_60(buf + n, 2));
  add(just_mode_60(buf + n, 2));
  // Lengths are in 1200ths of an inch: 600 here must be read back as 0.5000in, and the tab stop at
  // 1200 as 1.0000in.
  add(left_mrg_adj_60(buf + n, 600));
  add(set_line_height_60(buf + n, 0));
  add(set_lead_adjust_60(buf + n, 24));
  add(spc_aft_para_60(buf + n, 0x00010000));
  add(frst_ln_indt_60(buf + n, 0));
  add(right_mrg_adj_60(buf + n, 0));
  add(widow_orphan_60(buf + n, 1));
  add(set_und_sp_mode_60(buf + n, 1));
  add(char_color_60(buf + n, 0xFF, 0, 0));
  add(char_shade_chg_60(buf + n, 100));
  add(set_dot_lead_60(buf + n, '.', 0));
  add(char_wdth_60(buf + n, 100));
  add(attribute_change_60(buf + n, true, 0x0C));
  buf[n++] = 'A';
  // Placed between two letters on purpose: a wrong size in this record would swallow or spoil the
  // B.
  add(hor_adv_pg_pos_60(buf + n, 0));
  buf[n++] = 'B';
  add(attribute_change_60(buf + n, false, 0x0C));
  // Single-byte codes: 0x80 is read back as a space, and 0xCC further down as a line end.
  buf[n++] = 0x80;
  add(tab_60(buf + n));
  add(extend_char_60(buf + n, 0x1A, 1));  // A acute
  buf[n++] = 0xCC;
  buf[n++] = 'D';
  add(undo_60(buf + n, 0, 80));
  add(undo_60(buf + n, 1, 80));
  const std::string path = testing::TempDir() + "records6x-" + std::to_string(::getpid()) + ".wpd";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(buf, 1, n, f), n);
  // Closed before the tools run, so that buffered bytes are in the file when they read it.
  std::fclose(f);
  // Returns what the tool prints. A tool that can't be started or fails gives a nonzero status,
  // which is reported under its name.
  auto run = [&](const char* tool) {
    std::string out;
    if (FILE* p = popen((std::string(tool) + " '" + path + "'").c_str(), "r")) {
      char chunk[4096];
      while (size_t k = std::fread(chunk, 1, sizeof chunk, p)) out.append(chunk, k);
      EXPECT_EQ(pclose(p), 0) << tool;
    }
    return out;
  };
  // The records add nothing between A and B; then come the space, the tab, the accented A as UTF-8
  // C3 81, the line end and D. The undo pair at the end must not hide any text.
  EXPECT_EQ(run("wpd2text"), "AB \t\xC3\x81\nD\n");
  const std::string raw = run("wpd2raw");
  for (const char* want : {"fo:font-weight: bold", "fo:text-align: center", "fo:margin-left: 0.5000in",
                           "style:position: 1.0000in", "fo:color: #ff0000", "insertTab()"})
    EXPECT_NE(raw.find(want), std::string::npos) << want << "\n" << raw;
  std::remove(path.c_str());
}

}  // namespace
