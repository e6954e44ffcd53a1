// Style sets: loading with the default set and the language's name, the set
// operations, the slug's byte swapping against Python's struct, sorting,
// and the notices of documents, saves, down-saves and colours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "TypeextrasTestKit.h"
#include "glue/ADConstants.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Notices.h"

namespace {

using typeextras_test::P;
using typeextras_test::TypeextrasTest;
using vfhost::host;

// Arguments are the byte order, the form (current or older), the next free id and then the sets as
// id:width:shade:offset:unit:colour:name. The script prints hex, which is decoded here up to the
// line end.
std::string Pack(const std::string& args) {
  const std::string cmd = std::string("/usr/bin/python3 ") + TYPEEXTRAS_PACK_SCRIPT + " " + args;
  FILE* f = popen(cmd.c_str(), "r");
  EXPECT_NE(f, nullptr);
  std::string hex;
  char buf[256];
  while (f && std::fgets(buf, sizeof buf, f)) hex += buf;
  EXPECT_EQ(f ? pclose(f) : -1, 0) << cmd;
  std::string out;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Copies the raw bytes without a terminator, so the handle's size is the slug's size. The caller
// disposes the handle.
Handle ToHandle(const std::string& s) {
  Handle h = NewHandle(Size(s.size()));
  std::memcpy(*h, s.data(), s.size());
  return h;
}

std::string Bytes(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

// Unlike the loaded default set, the id is the caller's choice, so tests can see whether an
// operation keeps or replaces it.
ulstylerec Set(int32_t id, Fixed width, int16_t colour, const std::string& name) {
  ulstylerec s{};
  s.rule = {id, width, 0x10000, 0, 106, colour};
  s.name[0] = uint8_t(name.size());
  std::memcpy(s.name + 1, name.data(), name.size());
  return s;
}

// Loads no sets in SetUp, so a test can first put a slug into the project or the document and then
// load it or fire a notice.
class Sets : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &Layout();
  }
  // Both slug maps are returned by reference, so tests read and plant slugs in the host's own
  // model. Indexing creates an absent entry, so tests for absence use count.
  std::map<uint32_t, std::string>& ProjectSlugs() { return *model().slugs(model().project(layout_->project)->slugs); }
  std::map<uint32_t, std::string>& DocSlugs() { return *model().slugs(layout_->slugs); }
  // Gives id:name pairs in stored order, joined by commas, such as 0:Default,2:B.
  std::string Names(Handle sets) {
    int32_t n = 0;
    ulstyle_getnumberofsets(sets, &n);
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
      ulstylerec s;
      ulstyle_getsetbyindex(sets, i, &s);
      out += (i ? "," : "") + std::to_string(s.rule.id) + ":" + P(s.name);
    }
    return out;
  }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(Sets, ProjectWithoutSlugYieldsTheDefaultSet) {
  Handle sets = nullptr;
  ASSERT_EQ(ulstyle_loadsets(&sets), 0);
  // The expected image has next id 1 and one set with id 0: 1 point wide, full shade, no offset,
  // colour 1.
  EXPECT_EQ(Bytes(sets), Pack("'>' current 1 0:65536:65536:0:106:1:Default"));
  DisposeHandle(sets);
}

TEST_F(Sets, NoCurrentDocumentGivesOne) {
  model().makeCurrent(nullptr);
  Handle sets = nullptr;
  EXPECT_EQ(ulstyle_loadsets(&sets), 1);
  EXPECT_EQ(sets, nullptr);
}

TEST_F(Sets, AddRemoveEditAndTheirStatus) {
  Handle sets = nullptr;
  ASSERT_EQ(ulstyle_loadsets(&sets), 0);
  int32_t id = 0;
  // Both records carry id 77, which adding must ignore: ids come from the slug's next id, so these
  // become 1 and 2.
  ulstylerec a = Set(77, 0x20000, 3, "A"), b = Set(77, 0x30000, 4, "B");
  ASSERT_EQ(ulstyle_addset(sets, &a, &id), 0);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(ulstyle_addset(sets, &b, &id), 0);
  EXPECT_EQ(id, 2);
  // The argument is an index, not an id. Index 1 is A here, and the sets behind it move up.
  EXPECT_EQ(ulstyle_removeset(sets, 1), 0);
  EXPECT_EQ(Names(sets), "0:Default,2:B");
  ulstylerec c = Set(5, 0x40000, 2, "C");
  EXPECT_EQ(ulstyle_editsetbyid(sets, 2, &c), 0);  // the record's own id goes in
  EXPECT_EQ(Names(sets), "0:Default,5:C");
  ASSERT_EQ(ulstyle_addset(sets, &a, &id), 0);
  // The counter goes on from 2 to 3. It neither reuses the removed id 1 nor skips past the 5
  // brought in by the edit.
  EXPECT_EQ(id, 3);
  ulstylerec out{};
  // Four characters with blanks around the C. The lookup trims the caller's buffer in place, which
  // the check of name below relies on.
  unsigned char name[32] = {4, ' ', ' ', 'C', ' '};
  EXPECT_EQ(ulstyle_getsetbyname(sets, name, &out), 0);
  EXPECT_EQ(P(name), "C");
  EXPECT_EQ(out.rule.id, 5);
  // Taken before the failing calls below, to show that none of them changes the size of the data.
  const Size size = GetHandleSize(sets);
  unsigned char zed[3] = {1, 'Z', 0};
  // Status 3 means no handle, 4 an index out of range and 2 an id or name not found. There are
  // three sets at this point, so index 3 is the first one past the end.
  struct Status {
    const char* what;
    int16_t got, expected;
  } cases[] = {
      {"no handle", ulstyle_getsetbyid(nullptr, 0, &out), 3},
      {"index past the end", ulstyle_getsetbyindex(sets, 3, &out), 4},
      {"negative index", ulstyle_removeset(sets, -1), 4},
      {"edit past the end", ulstyle_editsetbyindex(sets, 3, &c), 4},
      {"unknown id", ulstyle_getsetbyid(sets, 99, &out), 2},
      {"unknown id edit", ulstyle_editsetbyid(sets, 99, &c), 2},
      {"unknown name", ulstyle_getsetbyname(sets, zed, &out), 2},
  };
  for (const Status& s : cases) EXPECT_EQ(s.got, s.expected) << s.what;
  EXPECT_EQ(GetHandleSize(sets), size);
  // Saving copies the handle's bytes unchanged into the project's slug; the handle stays with the
  // test, which disposes it.
  ulstyle_savesets(sets);
  EXPECT_EQ(ProjectSlugs()[kSetsSlugId], Bytes(sets));
  DisposeHandle(sets);
}

// Set 0 named in another language takes the current default name, unless
// another set has it already.
TEST_F(Sets, DefaultNameFollowsTheLanguage) {
  struct Case {
    std::string slug, names;
  } cases[] = {
      {"0:65536:65536:0:106:1:Standard 1:65536:65536:0:106:2:Mine", "0:Default,1:Mine"},
      {"0:65536:65536:0:106:1:Standard 1:65536:65536:0:106:2:Default", "0:Standard,1:Default"},
  };
  for (const Case& c : cases) {
    ProjectSlugs()[kSetsSlugId] = Pack("'>' current 2 " + c.slug);
    Handle sets = nullptr;
    ASSERT_EQ(ulstyle_loadsets(&sets), 0);
    EXPECT_EQ(Names(sets), c.names) << c.slug;
    DisposeHandle(sets);
  }
}

// Swapping must give the > order whatever form the data has. The older form carries no header to
// mark its order, so the native older case checks that it is recognised and left unchanged.
TEST(Swap, SlugFormsAgainstStructPacking) {
  const std::string sets = "0:65536:65536:0:106:1:Default 2:32768:52428:-65536:101:4:Thin";
  struct Case {
    const char* what;
    std::string in, expected;
  } cases[] = {
      {"foreign current form", Pack("'<' current 3 " + sets), Pack("'>' current 3 " + sets)},
      {"foreign older form", Pack("'<' older 3 " + sets), Pack("'>' older 3 " + sets)},
      {"native older form", Pack("'>' older 3 " + sets), Pack("'>' older 3 " + sets)},
  };
  for (const Case& c : cases) {
    std::string data = c.in;
    SwapTesselSlug(reinterpret_cast<uint8_t*>(data.data()), Size(data.size()));
    EXPECT_EQ(data, c.expected) << c.what;
  }
  // Marked native: only the next id turns.
  std::string native = Pack("'>' current 3 " + sets), expected = native;
  // The next id sits in bytes 4 to 7, so 00 00 00 03 becomes 03 00 00 00. The records behind it
  // must stay as they are.
  std::swap(expected[4], expected[7]);
  std::swap(expected[5], expected[6]);
  SwapTesselSlug(reinterpret_cast<uint8_t*>(native.data()), Size(native.size()));
  EXPECT_EQ(native, expected);
}

// A name without a terminator keeps 31 characters; a slug with a partial
// record has only its next id turned, and one shorter than its header is
// left alone.
TEST(Swap, BoundedByTheSlugSize) {
  std::string data = Pack("'<' current 1 0:65536:65536:0:106:1:x");
  // The record starts after 8 header bytes and its name after 20 more. All 32 name bytes are
  // overwritten, so byte 28 holds N before the swap and must hold the count 31 after it.
  std::memset(data.data() + 8 + 20, 'N', 32);
  SwapTesselSlug(reinterpret_cast<uint8_t*>(data.data()), Size(data.size()));
  EXPECT_EQ(uint8_t(data[8 + 20]), 31);
  EXPECT_EQ(data.substr(8 + 21, 31), std::string(31, 'N'));
  // A record takes 52 bytes, so one whole record and 20 extra bytes do not divide evenly. The
  // whole record must not be swapped either.
  std::string partial = Pack("'<' current 1 0:65536:65536:0:106:1:x") + std::string(20, '\x7F');
  std::string expected = partial;
  std::swap(expected[4], expected[7]);
  std::swap(expected[5], expected[6]);
  SwapTesselSlug(reinterpret_cast<uint8_t*>(partial.data()), Size(partial.size()));
  EXPECT_EQ(partial, expected);
  // Six bytes are less than the 8-byte header. The length is given because the data starts with
  // zeros.
  const std::string tiny("\x00\x00\x00\x01\x02\x03", 6);
  std::string shortSlug = tiny;
  SwapTesselSlug(reinterpret_cast<uint8_t*>(shortSlug.data()), Size(shortSlug.size()));
  EXPECT_EQ(shortSlug, tiny);
}

TEST_F(Sets, ByteSwapNoticeSwapsOnlyItsSlug) {
  const std::string foreign = Pack("'<' current 2 0:65536:65536:0:106:1:Default");
  // The second id belongs to another slug, whose bytes must come back untouched though they have
  // the same foreign form.
  for (uint32_t id : {kSetsSlugId, uint32_t(0x564C6F01)}) {
    std::string data = foreign;
    tesselswaprec r{};
    r.size = int32_t(data.size());
    r.length = r.size;
    r.slugId = id;
    // The notice swaps in place in the string's own buffer, so data must outlive the call and keep
    // its size.
    r.data = data.data();
    EXPECT_EQ(fire(ADCB_SLUGBYTESWAP, &r), 0);
    EXPECT_EQ(data, id == kSetsSlugId ? Pack("'>' current 2 0:65536:65536:0:106:1:Default") : foreign);
  }
}

TEST_F(Sets, SortingKeepsSetZeroFirst) {
  Handle sets = ToHandle(Pack("'>' current 4 0:65536:65536:0:106:1:Zed 1:1:1:0:106:1:Mid 2:1:1:0:106:1:Alpha"
                              " 3:1:1:0:106:1:Beta"));
  // The overrides below are lambdas without captures, so they reach the rows through a static. It
  // is cleared because it would keep its rows if the test ran again.
  static std::vector<std::string>* rows = new std::vector<std::string>;
  rows->clear();
  // The overrides stand in for the list control: it reports four rows at first, gives each added
  // line the next free index and records the text it is given.
  host().override<ad::G_adfdctllst, 2211>([](int32_t, int32_t* count) -> int32_t {
    *count = 4;
    return 0;
  });
  host().override<ad::G_adfdctllst, 2215>([](int32_t, int32_t) -> int32_t { return 0; });
  host().override<ad::G_adfdctllst, 2212>([](int32_t, int32_t, int32_t* line) -> int32_t {
    *line = int32_t(rows->size());
    return 0;
  });
  host().override<ad::G_adfdctllst, 2216>([](int32_t, int32_t, const uint8_t* text) -> int32_t {
    rows->push_back(std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    return 0;
  });
  SortULineStylelist(sets, 8);
  // The records themselves are reordered and take their ids along. Zed stays first though it sorts
  // last by name.
  EXPECT_EQ(Names(sets), "0:Zed,2:Alpha,3:Beta,1:Mid");
  EXPECT_EQ(*rows, (std::vector<std::string>{"Zed", "Alpha", "Beta", "Mid"}));
  DisposeHandle(sets);
}

TEST_F(Sets, SaveNoticesCopyAndRemoveTheDocumentSlug) {
  const std::string slug = Pack("'>' current 2 0:65536:65536:0:106:1:Default");
  ProjectSlugs()[kSetsSlugId] = slug;
  layoutsaveprepvrec prep{};
  // 65 is the last version that gets no copy and 66 the first that does.
  prep.version = 65;
  fire(ADCB_LAYOUTSAVEPREP, &prep);
  EXPECT_EQ(DocSlugs().count(kSetsSlugId), 0u);
  prep.version = 66;
  fire(ADCB_LAYOUTSAVEPREP, &prep);
  EXPECT_EQ(DocSlugs()[kSetsSlugId], slug);
  advoidrec done{};
  fire(ADCB_LAYOUTSAVECOMPLETE, &done);
  // The document's copy lasts just for the save; once that completes, the project's slug is the
  // one that remains.
  EXPECT_EQ(DocSlugs().count(kSetsSlugId), 0u);
}

TEST_F(Sets, DownSaveDropsTheFormHeaderForKindFour) {
  const std::string slug = Pack("'>' current 2 0:65536:65536:0:106:1:Default");
  for (int32_t kind : {3, 4}) {
    downsaveslugsrec r{};
    r.kind = kind;
    r.data = ToHandle(slug);
    fire(ADCB_DOWNSAVESLUGS, &r);
    // The slug is read back through r.data after the notice. Kind 4 gets the older form, without
    // the form header; kind 3 shows that other data passes unchanged.
    EXPECT_EQ(Bytes(r.data), kind == 4 ? Pack("'>' older 2 0:65536:65536:0:106:1:Default") : slug) << kind;
    DisposeHandle(r.data);
  }
}

// Opening a document: its older-form slug (foreign or native) becomes the
// project's in the current form; a project with sets keeps them.
TEST_F(Sets, OpenDocumentBringsItsSetsIntoTheProject) {
  const std::string sets = "0:65536:65536:0:106:1:Default 1:131072:65536:0:106:3:Wide";
  struct Case {
    std::string doc;
    bool projectHas;
  } cases[] = {{Pack("'<' older 2 " + sets), false}, {Pack("'>' older 2 " + sets), false},
               {Pack("'>' current 2 " + sets), false}, {Pack("'>' older 2 " + sets), true}};
  for (const Case& c : cases) {
    ProjectSlugs().clear();
    // Any bytes will do: the slug's presence is what keeps the document's sets out, and the text
    // would show an overwrite.
    if (c.projectHas) ProjectSlugs()[kSetsSlugId] = "keep";
    DocSlugs()[kSetsSlugId] = c.doc;
    advoidrec r{};
    fire(ADCB_OPEN, &r);
    EXPECT_EQ(ProjectSlugs()[kSetsSlugId], c.projectHas ? "keep" : Pack("'>' current 2 " + sets));
    // The document's slug is read but not converted, so it must still equal what was planted.
    EXPECT_EQ(DocSlugs()[kSetsSlugId], c.doc);
  }
}

TEST_F(Sets, ColourNotices) {
  ProjectSlugs()[kSetsSlugId] = Pack("'>' current 3 0:65536:65536:0:106:1:Default 1:1:1:0:106:5:Red 2:1:1:0:106:7:Blue");
  colorstuffrec r{};
  r.operation = 0;
  // For operation 0 the operand is the colour number itself, carried in the pointer. A colour in
  // use is answered by setting operation to 1 and returning ADERR_HANDLED.
  r.operand = reinterpret_cast<void*>(intptr_t(5));
  EXPECT_EQ(fire(ADCB_COLORSTUFF, &r), 0) << "no document slug: no answer";
  EXPECT_EQ(r.operation, 0);
  // The content is not a valid slug. Its presence turns the answers on, while the colours come
  // from the project's sets.
  DocSlugs()[kSetsSlugId] = "present";
  EXPECT_EQ(fire(ADCB_COLORSTUFF, &r), ADERR_HANDLED);
  EXPECT_EQ(r.operation, 1);
  // The last answer left 1 here, which would otherwise turn the next question into operation 1.
  r.operation = 0;
  r.operand = reinterpret_cast<void*>(intptr_t(6));
  EXPECT_EQ(fire(ADCB_COLORSTUFF, &r), 0);
  EXPECT_EQ(r.operation, 0);

  // Operation 1 fills a handle that starts empty, growing it by two bytes for each colour: 7, 5
  // and 1.
  Handle used = NewHandle(0);
  r.operation = 1;
  r.operand = used;
  EXPECT_EQ(fire(ADCB_COLORSTUFF, &r), 0);
  EXPECT_EQ(Bytes(used), std::string("\x00\x07\x00\x05\x00\x01", 6));  // last set first
  DisposeHandle(used);

  // The table is indexed by the old colour, and -1 means no change. Colour 1 becomes 2 and 5
  // becomes 6, while 7 stays, as the rewritten project slug shows.
  int16_t table[8] = {-1, 2, -1, -1, -1, 6, -1, -1};
  r.operation = 2;
  r.operand = table;
  EXPECT_EQ(fire(ADCB_COLORSTUFF, &r), 0);
  EXPECT_EQ(ProjectSlugs()[kSetsSlugId],
            Pack("'>' current 3 0:65536:65536:0:106:2:Default 1:1:1:0:106:6:Red 2:1:1:0:106:7:Blue"));
}

}  // namespace
