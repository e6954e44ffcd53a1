// The articles slug against images packed by Python's struct module
// (pack_slug.py): writing, reading in both byte orders, the older form,
// callback 121 and damaged slugs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ArticlepalTestKit.h"

namespace {

using articlepal_test::ArticlesTest;
using articlepal_test::P;
using articlepal_test::ToP;

// Runs the packing script and turns its hex output into bytes. The command goes through a shell,
// which is why callers put the order mark in quotes: a bare < or > would be taken as a
// redirection. If the pipe cannot be opened the result is empty; a failing script fails the test,
// yet whatever it printed is still decoded.
std::string Pack(const std::string& args) {
  const std::string cmd = std::string("/usr/bin/python3 ") + ARTICLEPAL_PACK_SCRIPT + " " + args;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return {};
  std::string hex;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, f)) hex.append(buf, n);
  EXPECT_EQ(pclose(f), 0) << cmd;
  std::string bytes;
  // Two digits make one byte, so "0a" becomes 10. The i + 1 bound drops a lone last character:
  // with "0102" and a newline, the loop stops after two bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

struct OpenRecord {
  ADCallbackHeader header;
  int16_t host8;
  int16_t word10;
};

class Slugs : public ArticlesTest {
 protected:
  void SetUp() override {
    ArticlesTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  // The layout's slugs by plug-in id, as a live reference, so tests can plant a slug and see what
  // a save did. Indexing with [] adds an empty entry when there is none; use count() to ask
  // whether a slug exists.
  std::map<uint32_t, std::string>& Collection(vfhost::Layout& l) { return *model().slugs(l.slugs); }
  // A layout opened with this slug (none when empty).
  vfhost::Layout& Open(const std::string& slug, std::vector<vfhost::Box*>* boxes = nullptr, int n = 3) {
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    for (int i = 0; i < n; ++i) {
      vfhost::Box& b = model().addPictureBox(l);
      if (boxes) boxes->push_back(&b);
    }
    if (!slug.empty()) Collection(l)[FourCC("VLOw")] = slug;
    // The slug is planted and the layout made current before ADCB_OPEN is fired, because the
    // handler reads the slug then and the tests fetch the result with GetCurArticles.
    model().makeCurrent(&l);
    OpenRecord r{};
    fire(ADCB_OPEN, &r);
    return l;
  }
  void Save() {
    ADCallbackHeader r{};
    fire(ADCB_LAYOUTSAVEPREP, &r);
  }
  // Gives unique ids, which is what a slug stores, whereas AddBox and Boxes work with box refs.
  // The order of the indexes is kept: {2, 0} for boxes with ids 5, 6 and 7 gives "7,5".
  static std::string Ids(const std::vector<vfhost::Box*>& b, std::initializer_list<int> which) {
    std::string s;
    for (int k : which) s += (s.empty() ? "" : ",") + std::to_string(b[size_t(k)]->uniqueId);
    return s;
  }
};

TEST_F(Slugs, SavedSlugIsTheBigEndianImage) {
  std::vector<vfhost::Box*> b;
  vfhost::Layout& l = Open("", &b);
  Articles* list = docArticles->GetCurArticles();
  ASSERT_NE(list, nullptr);
  Article* one = list->AddArticle();
  one->AddBox(b[0]->ref, 0);
  one->AddBox(b[2]->ref, 1);
  Article* two = list->AddArticle();
  unsigned char name[256];
  ToP("Second", name);
  two->SetName(name);
  two->SetExpanded(false);
  two->AddBox(b[1]->ref, 0);
  Save();
  // The script's arguments are byte order, mark and form number, then one name:expanded:id:boxes
  // group for each article. The ids are taken from the live objects, as they depend on what ran
  // before.
  const std::string expected = Pack("'>' 1 2 Article:1:" + std::to_string(one->GetArticleId()) + ":" +
                                    Ids(b, {0, 2}) + " Second:0:" + std::to_string(two->GetArticleId()) + ":" +
                                    Ids(b, {1}));
  // Checked with count() first, since the [] on the next line would itself create the entry.
  ASSERT_EQ(Collection(l).count(FourCC("VLOw")), 1u);
  EXPECT_EQ(Collection(l)[FourCC("VLOw")], expected);
  EXPECT_FALSE(l.changes.empty());  // marked changed for the host to save
}

// The same articles from a slug written little-endian (mark 0) and from the
// big-endian one; a mark of 1 is never swapped.
TEST_F(Slugs, BothByteOrdersReadAlike) {
  for (const char* order : {"'<' 0", "'>' 1"}) {
    std::vector<vfhost::Box*> boxes;
    // Built by hand and not through Open: the slug names the boxes by id, so they must exist
    // before it can be packed.
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    for (int i = 0; i < 3; ++i) boxes.push_back(&model().addPictureBox(l));
    Collection(l)[FourCC("VLOw")] =
        Pack(std::string(order) + " 2 A:1:7:" + Ids(boxes, {2, 0}) + " B:0:9:" + Ids(boxes, {1}));
    model().makeCurrent(&l);
    OpenRecord r{};
    fire(ADCB_OPEN, &r);
    Articles* list = docArticles->GetCurArticles();
    ASSERT_NE(list, nullptr) << order;
    ASSERT_EQ(list->Count(), 2) << order;
    EXPECT_EQ(P(list->At(0)->GetName()), "A");
    EXPECT_EQ(list->At(0)->GetArticleId(), 7);
    EXPECT_TRUE(list->At(0)->Expanded());
    // The boxes were given as {2, 0}, against their order of creation, so this fails if reading
    // sorts them or follows the layout.
    EXPECT_EQ(Boxes(list->At(0)), (std::vector<int32_t>{boxes[2]->ref, boxes[0]->ref})) << order;
    EXPECT_EQ(P(list->At(1)->GetName()), "B");
    EXPECT_EQ(list->At(1)->GetArticleId(), 9);
    EXPECT_FALSE(list->At(1)->Expanded());
    EXPECT_EQ(Boxes(list->At(1)), std::vector<int32_t>{boxes[1]->ref});
  }
}

TEST_F(Slugs, EntryOfAGoneBoxIsLeftOutAndCounted) {
  std::vector<vfhost::Box*> b;
  vfhost::Layout& l = Open("", &b);
  Article* a = docArticles->GetCurArticles()->AddArticle();
  a->AddBox(b[0]->ref, 0);
  a->AddBox(b[1]->ref, 1);
  // Saved before the other box goes. The expected image holds this one id, so both a leftover
  // entry and a count still at two would make the comparison fail.
  const int32_t keptUid = b[1]->uniqueId;
  model().removeBox(b[0]->ref);
  Save();
  EXPECT_EQ(Collection(l)[FourCC("VLOw")],
            Pack("'>' 1 2 Article:1:" + std::to_string(a->GetArticleId()) + ":" + std::to_string(keptUid)));
}

TEST_F(Slugs, OlderFormGetsFreshIdsAndSavesAsCurrent) {
  // Sets the shared id counter to a known value; the two articles must then draw 41 and 42 from
  // it.
  sArticleNum = 40;
  std::vector<vfhost::Box*> b;
  vfhost::Layout& l = Open("", &b, 2);
  // Open has already made a list for this layout from no slug. It is dropped so that the second
  // ADCB_OPEN reads the slug planted below.
  docArticles->DeleteDocArticles(l.number, true);
  Collection(l)[FourCC("VLOw")] = Pack("'>' 1 1 A:1:0:" + Ids(b, {0}) + " B:1:0:" + Ids(b, {1}));
  OpenRecord r{};
  fire(ADCB_OPEN, &r);
  Articles* list = docArticles->GetCurArticles();
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->At(0)->GetArticleId(), 41);
  EXPECT_EQ(list->At(1)->GetArticleId(), 42);
  EXPECT_EQ(Boxes(list->At(1)), std::vector<int32_t>{b[1]->ref});
  Save();
  EXPECT_EQ(Collection(l)[FourCC("VLOw")], Pack("'>' 1 2 A:1:41:" + Ids(b, {0}) + " B:1:42:" + Ids(b, {1})));
}

TEST_F(Slugs, OverlappingStoredIdsKeepTheLargest) {
  Open(Pack("'>' 1 2 A:1:12:"));
  // The smaller id 5 comes after 30 on purpose: a counter that took the last id read, and not the
  // largest, would end at 5 and later hand out 30 a second time.
  Open(Pack("'>' 1 2 B:1:30: C:1:5:"));
  EXPECT_EQ(sArticleNum, 30);
  EXPECT_EQ(docArticles->GetCurArticles()->AddArticle()->GetArticleId(), 31);
}

TEST_F(Slugs, LastArticleDeletedRemovesTheSlugAtTheNextSave) {
  vfhost::Layout& l = Open(Pack("'>' 1 2 A:1:3:"));
  Articles* list = docArticles->GetCurArticles();
  ASSERT_EQ(list->Count(), 1);
  list->DeleteArticleAtPos(0, true);
  Save();
  EXPECT_EQ(Collection(l).count(FourCC("VLOw")), 0u);
}

// Callback 121 swaps a little-endian slug in place and leaves a mark-1 one.
TEST_F(Slugs, ByteSwapRequest) {
  using SwapRecord = adslugbyteswaprec;
  const std::string little = Pack("'<' 0 2 A:1:7:5,6");
  const std::string big = Pack("'>' 1 2 A:1:7:5,6");
  // The first pair shows that swapping also turns the mark from 0 to 1. The second shows why that
  // matters: a repeated request finds mark 1 and leaves the bytes alone. The box ids 5 and 6
  // belong to no box, as the swap works on the data by itself.
  for (const auto& [given, expected] : {std::pair{little, big}, std::pair{big, big}}) {
    std::string data = given;
    SwapRecord r{};
    r.slugId = FourCC("VLOw");
    r.data = data.data();
    r.size = int32_t(data.size());
    fire(ADCB_SLUGBYTESWAP, &r);
    EXPECT_EQ(data, expected);
  }
  // A slug under another plug-in's id must come back byte for byte, even though its content would
  // qualify for a swap.
  std::string other = little;
  SwapRecord r{};
  r.slugId = FourCC("XXXX");
  r.data = other.data();
  r.size = int32_t(other.size());
  fire(ADCB_SLUGBYTESWAP, &r);
  EXPECT_EQ(other, little);
}

// Every prefix of a slug (and a count beyond the data) reads without a
// fault, keeping the whole records it holds.
TEST_F(Slugs, TruncatedSlugsReadSafely) {
  std::vector<vfhost::Box*> b;
  vfhost::Layout& l = Open("", &b, 2);
  for (const char* order : {"'<' 0", "'>' 1"}) {
  const std::string full = Pack(std::string(order) + " 2 A:1:7:" + Ids(b, {0, 1}) + " B:1:8:" + Ids(b, {1}) + "!");
  // Runs from the empty slug up to and including the full one, so a cut falls at each byte: inside
  // the header, a name, an id and the box list.
  for (size_t n = 0; n <= full.size(); ++n) {
    // Without this the list read in the previous round would still be there, and the shorter or
    // longer prefix would not be what is tested.
    docArticles->DeleteDocArticles(l.number, true);
    Collection(l)[FourCC("VLOw")] = full.substr(0, n);
    OpenRecord r{};
    fire(ADCB_OPEN, &r);
    Articles* list = docArticles->GetCurArticles();
    ASSERT_NE(list, nullptr) << n;
    EXPECT_LE(list->Count(), 2) << n;
    // The big-endian slug needs no swap, so its cut-short record keeps the
    // id it holds.
    if (n == full.size() && order[1] == '>') {
      // order[1] is the character after the opening quote, so this branch is for the big-endian
      // image at full length.
      ASSERT_EQ(list->Count(), 2);
      EXPECT_EQ(Boxes(list->At(1)), std::vector<int32_t>{b[1]->ref});
    }
  }
  }
}

}  // namespace
