// Page lists: the range text over the host's page names and separators,
// numeric ranges, the exported ranges with and without spreads, their
// dimensions and the print range block.
#include "PdfTestKit.h"
#include "pdfexport/PageList.h"

namespace {

using pdftest::Names;
using Pairs = std::vector<std::pair<int, int>>;

// Flattens a list into plain first/last pairs, so that one EXPECT_EQ compares the number, the
// order and the bounds of its ranges together.
class PageLists : public pdftest::PdfTest {
 protected:
  static Pairs Ranges(const PageList& l) {
    Pairs p;
    for (int32_t i = 0; i < l.getNumRanges(); ++i) p.push_back({l.getRange(i)->getFirstPage(), l.getRange(i)->getLastPage()});
    return p;
  }
  static Pairs Exported(const ExportedPageList& l) {
    Pairs p;
    for (int32_t i = 0; i < l.getNumExportedRanges(); ++i)
      p.push_back({l.getExportedRange(i)->getFirstPage(), l.getExportedRange(i)->getLastPage()});
    return p;
  }
  static std::string Text(const std::string& s) { return pdftest::PStr(s); }
  // The pointer borrows the string's bytes. In U(Text(...)) the temporary lives until the whole
  // call has ended; a pointer kept in a variable would dangle.
  static const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
};

TEST_F(PageLists, TextsBecomeRangesAndExportedPages) {
  Start();
  Open();
  // A backward range keeps its direction, 5-3 exporting 5, 4, 3. Of 1-2-4 only the last two
  // numbers remain, and a page named twice is exported twice.
  struct Case {
    const char* text;
    Pairs ranges, exported;
  } cases[] = {
      {"1-3,5", {{1, 3}, {5, 5}}, {{1, 1}, {2, 2}, {3, 3}, {5, 5}}},
      {" 2 - 4 ", {{2, 4}}, {{2, 2}, {3, 3}, {4, 4}}},
      {"5-3", {{5, 3}}, {{5, 5}, {4, 4}, {3, 3}}},
      {"1-2-4", {{2, 4}}, {{2, 2}, {3, 3}, {4, 4}}},
      {"3,3", {{3, 3}, {3, 3}}, {{3, 3}, {3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExportedPageList list;
    ASSERT_EQ(list.setPageRange(U(Text(c.text)), 0), 1);
    EXPECT_EQ(Ranges(list), c.ranges);
    EXPECT_EQ(Exported(list), c.exported);
  }
  ExportedPageList list;
  list.setPageRange(U(Text("1-3,5")), 0);
  // getExportedPage turns a layout page into its place in the PDF: with 1, 2, 3, 5 exported,
  // layout page 5 is the fourth. Page 4 is not exported and answers 0.
  EXPECT_EQ(list.getExportedPage(5), 4);
  EXPECT_EQ(list.getExportedPage(4), 0);
  EXPECT_TRUE(list.isLastExportedPage(5));
  EXPECT_TRUE(list.IsDestinationInPageRange(2));
  EXPECT_FALSE(list.IsDestinationInPageRange(4));
  list.setPageRange(U(Text("3,3")), 0);
  EXPECT_EQ(list.getExportedPage(3), 2);  // the later PDF page
}

TEST_F(PageLists, BadTextsLeaveTheListAsItWas) {
  Start();
  Open();
  ExportedPageList list;
  // A refused text can only be seen to change nothing if the list already holds something, so a
  // good text goes in first.
  ASSERT_EQ(list.setPageRange(U(Text("1-2")), 0), 1);
  for (const char* bad : {"", "1,", "1,,2", "2-", "-", "7", "1-x", ",1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(list.setPageRange(U(Text(bad)), 0), 0);
    EXPECT_EQ(Ranges(list), (Pairs{{1, 2}}));
    EXPECT_EQ(Exported(list), (Pairs{{1, 1}, {2, 2}}));
  }
}

TEST_F(PageLists, TheParseAsksTheHostForSeparatorsAndNames) {
  Start();
  Open();
  vfhost::model().pageSeparators[0] = ':';
  vfhost::model().pageSeparators[1] = ';';
  PageList list;
  size_t mark = log().mark();
  ASSERT_EQ(list.setPageRange(U(Text("2:3;5"))), 1);
  Names token = {"addoc 507", "addoc 4677", "adpage 1121", "aderror 635"};
  Names want = {"adapplication 144", "adprint 3765"};
  // Two calls open the parse, then the same four follow for each of the three page names in 2:3;5,
  // which makes 14 entries in a fixed order.
  for (int k = 0; k < 3; ++k) want.insert(want.end(), token.begin(), token.end());
  EXPECT_EQ(log().names(mark), want);
  EXPECT_EQ(Ranges(list), (Pairs{{2, 3}, {5, 5}}));
  EXPECT_EQ(list.setPageRange(U(Text("2-3"))), 0);  // "-" is no separator here
}

TEST_F(PageLists, SpreadsMakeOnePagePerSpread) {
  Start();
  Open({1, 2, 2});  // spreads {1}, {2, 3}, {4, 5}
  // Neighbouring pages of one spread join, even across a comma: 2,3 gives one entry, while 3,2
  // stays two. 1-4 stops inside the last spread and so ends in {4, 4}. The backward 5-3 is
  // accepted but exports nothing.
  struct Case {
    const char* text;
    Pairs exported;
  } cases[] = {
      {"1-5", {{1, 1}, {2, 3}, {4, 5}}},
      {"3,2", {{3, 3}, {2, 2}}},
      {"5-3", {}},
      {"2,3", {{2, 3}}},
      {"1-4", {{1, 1}, {2, 3}, {4, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExportedPageList list;
    ASSERT_EQ(list.setPageRange(U(Text(c.text)), 1), 1);
    EXPECT_EQ(Exported(list), c.exported);
  }
  ExportedPageList list;
  list.setPageRange(U(Text("5-3")), 1);
  fixedpoint largest = list.getLargestPageDimensions();
  EXPECT_EQ(largest.v, 0);
  EXPECT_EQ(largest.h, 0);
}

TEST_F(PageLists, DimensionsOfExportedPages) {
  Start();
  vfhost::Layout& l = Open({1, 2, 2});
  l.pages[0].rect[2] = 600 << 16;  // page 1 is shorter
  ExportedPageList list;
  ASSERT_EQ(list.setPageRange(U(Text("1-5")), 1), 1);
  EXPECT_EQ(list.getPageDimensions(1).width(), 612 << 16);
  EXPECT_EQ(list.getPageDimensions(1).height(), 600 << 16);
  EXPECT_EQ(list.getPageDimensions(2).width(), 1224 << 16);
  EXPECT_EQ(list.getPageDimensions(4).width(), 0);  // past the list
  // Width and height may come from different entries: the width is that of a two-page spread, 2 *
  // 612 = 1224, the height that of page 1.
  fixedpoint largest = list.getLargestPageDimensions();
  EXPECT_EQ(largest.h, 1224 << 16);
  EXPECT_EQ(largest.v, 600 << 16);  // the first page's height
  ASSERT_EQ(list.setPageRange(U(Text("3,1")), 0), 1);
  largest = list.getLargestPageDimensions();  // the last page alone
  EXPECT_EQ(largest.v, 600 << 16);
  EXPECT_EQ(largest.h, 612 << 16);
  // A range starting inside its spread is measured from its own page.
  l.pages[2].rect[3] = l.pages[2].rect[1] + (500 << 16);
  ASSERT_EQ(list.setPageRange(U(Text("3")), 1), 1);
  EXPECT_EQ(list.getPageDimensions(1).width(), 500 << 16);
}

TEST_F(PageLists, PageDimensionKeepsHeightFirst) {
  PageDimension d(10, 20);
  Fixed words[2];
  static_assert(sizeof d == sizeof words);
  // The constructor takes the width first while memory holds the height first. Reading the raw
  // words shows an exchange of the two members that getDim alone could hide.
  std::memcpy(words, &d, sizeof words);
  EXPECT_EQ(words[0], 20);
  EXPECT_EQ(words[1], 10);
  EXPECT_EQ(d.getDim().v, 20);
  EXPECT_EQ(d.getDim().h, 10);
}

TEST_F(PageLists, NumericRangesStayWithinTheLayout) {
  Start();
  Open();
  ExportedPageList list;
  ASSERT_EQ(list.setPageRange(2, 4, 0), 1);
  EXPECT_EQ(Ranges(list), (Pairs{{2, 4}}));
  // Page 0, a backward range and a last page beyond the five are refused. Numbers are stricter
  // than text here, where 5-3 is accepted.
  for (auto [first, last] : Pairs{{0, 2}, {3, 2}, {1, 6}}) {
    SCOPED_TRACE(first);
    EXPECT_EQ(list.setPageRange(int16_t(first), int16_t(last), 0), 0);
    EXPECT_EQ(Ranges(list), (Pairs{{2, 4}}));
  }
}

TEST_F(PageLists, ThePrintRangeBlockListsTheExportedRanges) {
  Start();
  Open({1, 2, 2});
  ExportedPageList list;
  ASSERT_EQ(list.setPageRange(U(Text("1-3")), 1), 1);
  Handle h = list.createPrintRangeHndl();
  ASSERT_NE(h, nullptr);
  // 4 + 2 * 4 = 12 bytes: the count 2 and a zero word, then the first and last page of each range.
  ASSERT_EQ(GetHandleSize(h), 12);
  int16_t words[6];
  std::memcpy(words, *h, sizeof words);
  EXPECT_EQ(std::vector<int16_t>(words, words + 6), (std::vector<int16_t>{2, 0, 1, 1, 2, 3}));
  DisposeHandle(h);
}

TEST_F(PageLists, WithoutMemoryTheExportedPagesStayAsTheyWere) {
  Start();
  Open();
  ExportedPageList list;
  ASSERT_EQ(list.setPageRange(U(Text("1-2")), 0), 1);
  int16_t accepted = 0;
  for (int32_t after = 0; after < 40 && !accepted; ++after) {
    SCOPED_TRACE(after);
    // Each round lets `after` allocations pass and refuses the next one, so the failure moves
    // through the parse step by step until a round is accepted.
    cl::test::FailAllocations(after, 1);
    accepted = list.setPageRange(U(Text("3-5")), 0);
    // Disarmed before the checks, so that a refusal not yet used up cannot hit a later call.
    cl::test::FailAllocations(0, 0);
    if (!accepted) {
      EXPECT_EQ(Exported(list), (Pairs{{1, 1}, {2, 2}}));
    }
  }
  EXPECT_EQ(Exported(list), (Pairs{{3, 3}, {4, 4}, {5, 5}}));
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(list.createPrintRangeHndl(), nullptr);
  cl::test::FailAllocations(0, 0);
}

}  // namespace
