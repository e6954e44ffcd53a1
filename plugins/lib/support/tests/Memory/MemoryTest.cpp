/*
 * Runs the handle allocators, the key-and-data record, the item collection and the length-byte
 * strings on real handles and compares result codes, block sizes and contents. Failures are
 * provoked in two ways: FailAllocations makes chosen allocations fail, and HLock stops a block
 * from growing. After a failure the tests look at what the caller still holds, since that decides
 * who must release it. Collection tests share one fixture that disposes whatever is still live;
 * the other tests release their own handles.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "support/VAssoc.h"
#include "support/VClt.h"
#include "support/VMem.h"
#include "support/VStr.h"

namespace {

// A length-byte string of the given bytes.
std::vector<unsigned char> P(const std::string& s) {
  // The vector ends right after the last character, with no terminator, so a routine that reads
  // past the length byte leaves the allocation. Lengths above 255 would wrap in the cast; the
  // longest text used here has exactly 255 characters.
  std::vector<unsigned char> p(s.size() + 1);
  p[0] = static_cast<unsigned char>(s.size());
  std::memcpy(p.data() + 1, s.data(), s.size());
  return p;
}

// Without the cast a length of 255 would be -1 where char is signed, and turn into a huge size_t.
std::string Chars(VStr s) { return std::string(*s + 1, size_t(static_cast<unsigned char>(**s))); }

// InUse still delivers a block: the variable is overwritten with the new handle, so a caller that
// needs the old one must save it beforehand, as is done here.
TEST(VMem, AllocIntoAHeldVariableAnswersInUseAndHoldsTheNewBlock) {
  Handle h = nullptr;
  ASSERT_EQ(VMemAlloc(&h, 8, 0), VMemErr_None);
  Handle old = h;
  EXPECT_EQ(VMemAlloc(&h, 16, 0), VMemErr_InUse);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, old);
  EXPECT_EQ(GetHandleSize(h), 16);
  DisposeHandle(old);  // not released by VMemAlloc
  EXPECT_EQ(VMemFree(&h), VMemErr_None);
  EXPECT_EQ(h, nullptr);
}

TEST(VMem, FailedAllocLeavesTheVariableNull) {
  Handle h = nullptr;
  // The first number is how many allocations still succeed, the second how many fail after them;
  // (0, 0) switches failing off.
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(VMemAlloc(&h, 8, 0), VMemErr_NoMemory);
  EXPECT_EQ(h, nullptr);
}

TEST(VMem, FreeNullsTheVariableEvenAfterAPlatformError) {
  Handle h = nullptr;  // DisposeHandle(nullptr) reports nilHandleErr
  EXPECT_EQ(VMemFree(&h), VMemErr_System);
  EXPECT_EQ(h, nullptr);
}

TEST(VMem, ReallocKeepsTheContentsAndMapsPlatformErrors) {
  Handle h = nullptr;
  ASSERT_EQ(VMemAlloc(&h, 4, 0), VMemErr_None);
  std::memcpy(*h, "abcd", 4);
  ASSERT_EQ(VMemRealloc(&h, 100), VMemErr_None);
  EXPECT_EQ(GetHandleSize(h), 100);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);

  HLock(h);  // a locked block cannot grow: lack of memory
  // The failed growth costs nothing: the same handle stays valid at its old size of 100.
  EXPECT_EQ(VMemRealloc(&h, 200), VMemErr_NoMemory);
  EXPECT_EQ(GetHandleSize(h), 100);
  HUnlock(h);

  // A null handle is reported as a platform error, not as lack of memory.
  Handle none = nullptr;
  EXPECT_EQ(VMemRealloc(&none, 8), VMemErr_System);
  VMemFree(&h);
}

TEST(VAssoc, AllocMakesAnEmptyKeyAndZeroDataAndDeallocReleasesBoth) {
  // The value 1 is no real handle, so nothing may be read through it. VMemAlloc answers InUse for
  // a non-null variable, so None shows that it was cleared first.
  Handle h = reinterpret_cast<Handle>(1);  // the variable is reset first
  ASSERT_EQ(VAssocAlloc(&h), VMemErr_None);
  auto* rec = reinterpret_cast<VAssoc*>(*h);
  ASSERT_NE(rec->key, nullptr);
  EXPECT_EQ(**rec->key, 0);
  EXPECT_EQ(rec->data, 0u);
  EXPECT_EQ(VAssocDealloc(&h), VMemErr_None);  // ASan's leak check sees the key
  EXPECT_EQ(h, nullptr);
}

TEST(VAssoc, DeallocKeepsTheBlockWhenTheKeyCannotBeReleased) {
  Handle h = nullptr;
  ASSERT_EQ(VAssocAlloc(&h), VMemErr_None);
  auto* rec = reinterpret_cast<VAssoc*>(*h);
  // VAssocDispose releases the key alone and nulls it, while the record's block stays.
  // VAssocDealloc then fails on the missing key and stops before the block, which is why VMemFree
  // has to finish the job.
  ASSERT_EQ(VAssocDispose(rec), VMemErr_None);
  EXPECT_EQ(rec->key, nullptr);
  EXPECT_EQ(VAssocDealloc(&h), VMemErr_System);  // the key is gone already
  EXPECT_NE(h, nullptr);
  VMemFree(&h);
}

TEST(VAssoc, AFailedKeyReleasesTheRecord) {
  Handle h = nullptr;
  cl::test::FailAllocations(1, 1);  // the record succeeds, its key fails
  EXPECT_EQ(VAssocAlloc(&h), VMemErr_NoMemory);
  EXPECT_EQ(h, nullptr);
}

// Tests fill the one collection c, and TearDown disposes it only while its signature is live. A
// test that disposes c itself, or whose init fails, is skipped there and must release any leftover
// handles on its own.
class VCltTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (c.signature == VCltSignature) {
      EXPECT_EQ(VCltDispose(&c), VCltErr_None);
    }
  }
  // Reads through VCltGetItemAt rather than c.items, so each index below the count must also
  // answer None.
  std::vector<VCltItem> Items() {
    std::vector<VCltItem> v;
    for (uint32_t i = 0; i < c.count; ++i) {
      VCltItem it = 0;
      EXPECT_EQ(VCltGetItemAt(&c, i, &it), VCltErr_None);
      v.push_back(it);
    }
    return v;
  }
  // Zero-filled, so the signature is 0 and items is null before VCltInit.
  VClt c{};
};

TEST_F(VCltTest, InsertCutsTheIndexToTheCount) {
  ASSERT_EQ(VCltInit(&c, 4), VCltErr_None);
  EXPECT_EQ(c.signature, VCltSignature);
  EXPECT_EQ(c.capacity, 4u);
  EXPECT_EQ(VCltInsertItem(&c, 0xFFFFFFFF, 10), VCltErr_None);
  EXPECT_EQ(VCltInsertItem(&c, 0xFFFFFFFF, 20), VCltErr_None);
  // Index 1 lies inside {10, 20} and moves 20 up. The next call's index 7 is beyond the count of 3
  // and is cut to 3, which appends, just as 0xFFFFFFFF does.
  EXPECT_EQ(VCltInsertItem(&c, 1, 15), VCltErr_None);
  EXPECT_EQ(VCltInsertItem(&c, 7, 30), VCltErr_None);
  EXPECT_EQ(Items(), (std::vector<VCltItem>{10, 15, 20, 30}));
}

TEST_F(VCltTest, InsertAtZeroIntoAFullCollectionGrowsBy32AndMovesEveryItemUp) {
  ASSERT_EQ(VCltInit(&c, 32), VCltErr_None);
  // Built in final order: the all-ones item is inserted last, but at index 0, so it leads the
  // list.
  std::vector<VCltItem> want{~VCltItem(0)};  // a full-width item survives the move
  for (VCltItem i = 1; i <= 32; ++i) {
    ASSERT_EQ(VCltInsertItem(&c, 0xFFFFFFFF, i), VCltErr_None);
    want.push_back(i);
  }
  EXPECT_EQ(c.capacity, 32u);
  EXPECT_EQ(VCltInsertItem(&c, 0, ~VCltItem(0)), VCltErr_None);
  EXPECT_EQ(c.capacity, 64u);
  EXPECT_EQ(c.count, 33u);
  EXPECT_EQ(Items(), want);
}

TEST_F(VCltTest, AnEmptyCollectionGrowsOnItsFirstInsert) {
  ASSERT_EQ(VCltInit(&c, 0), VCltErr_None);
  // With a count of 0, index 5 is cut to 0; the capacity goes from 0 to 32.
  EXPECT_EQ(VCltInsertItem(&c, 5, 7), VCltErr_None);
  EXPECT_EQ(c.capacity, 32u);
  EXPECT_EQ(Items(), (std::vector<VCltItem>{7}));
}

TEST_F(VCltTest, AFailedGrowthInsertsNothing) {
  ASSERT_EQ(VCltInit(&c, 1), VCltErr_None);
  ASSERT_EQ(VCltInsertItem(&c, 0, 5), VCltErr_None);
  cl::test::FailAllocations(0, 1);
  // The single slot is taken, so this insert has to allocate. The VMem code comes back unchanged,
  // not a VClt one.
  EXPECT_EQ(VCltInsertItem(&c, 0, 6), VMemErr_NoMemory);
  cl::test::FailAllocations(0, 0);
  EXPECT_EQ(c.capacity, 1u);
  EXPECT_EQ(Items(), (std::vector<VCltItem>{5}));
}

TEST_F(VCltTest, GetAtTheCountIsABadIndexAndADisposedCollectionIsInvalid) {
  ASSERT_EQ(VCltInit(&c, 2), VCltErr_None);
  ASSERT_EQ(VCltInsertItem(&c, 0, 1), VCltErr_None);
  VCltItem it = 99;
  // An index equal to the count is fine for inserting but not for reading, and the output variable
  // keeps its 99.
  EXPECT_EQ(VCltGetItemAt(&c, 1, &it), VCltErr_BadIndex);
  EXPECT_EQ(it, 99u);
  ASSERT_EQ(VCltDispose(&c), VCltErr_None);
  EXPECT_EQ(c.signature, VCltDisposed);
  EXPECT_EQ(c.capacity, 0u);
  EXPECT_EQ(c.count, 0u);
  EXPECT_EQ(c.items, nullptr);
  EXPECT_EQ(VCltGetItemAt(&c, 0, &it), VCltErr_Invalid);
  EXPECT_EQ(VCltInsertItem(&c, 0, 1), VCltErr_Invalid);
  EXPECT_EQ(VCltDispose(&c), VCltErr_Invalid);
}

TEST_F(VCltTest, InitFailsWithoutSettingTheSignature) {
  cl::test::FailAllocations(0, 1);
  EXPECT_EQ(VCltInit(&c, 32), VCltErr_NoMemory);
  EXPECT_EQ(c.signature, 0u);
  EXPECT_EQ(VCltInsertItem(&c, 0, 1), VCltErr_Invalid);

  // An items variable that is in use answers 3 inside: the init fails too.
  Handle old = NewHandle(4);
  c.items = old;
  EXPECT_EQ(VCltInit(&c, 4), VCltErr_NoMemory);
  EXPECT_EQ(c.signature, 0u);
  // VMemAlloc stores its new block even when it answers InUse, so two handles are now held. The
  // signature is still 0, TearDown does nothing, and both are disposed here.
  EXPECT_NE(c.items, old);
  DisposeHandle(old);
  DisposeHandle(c.items);
}

TEST(VStr, SettersAndCopies) {
  VStr s = nullptr;
  ASSERT_EQ(VStrInit(&s), VMemErr_None);
  EXPECT_EQ(GetHandleSize(s), 32);
  EXPECT_EQ(**s, 0);

  ASSERT_EQ(VStrSetFromCStr(&s, "hello"), VMemErr_None);
  EXPECT_EQ(Chars(s), "hello");
  // The block is fitted to the text: five characters plus the length byte.
  EXPECT_EQ(GetHandleSize(s), 6);
  ASSERT_EQ(VStrSetFromCStr(&s, ""), VMemErr_None);
  EXPECT_EQ(Chars(s), "");

  ASSERT_EQ(VStrSetFromCStr(&s, (std::string(99, 'a') + "b").c_str()), VMemErr_None);
  char buf[64 + 1];
  // The filler makes a stray write visible. Copying 63 characters and a terminator fills buf[0] to
  // buf[63].
  std::memset(buf, '#', sizeof buf);
  VStrCopyToCStr(s, buf, 63);
  EXPECT_EQ(std::string(buf), std::string(63, 'a'));
  EXPECT_EQ(buf[64], '#');  // nothing past the 64 bytes

  ASSERT_EQ(VStrSetFromCStr(&s, std::string(300, 'z').c_str()), VMemErr_None);
  EXPECT_EQ(Chars(s), std::string(255, 'z'));  // cut to what the length byte holds

  const char unterminated[3] = {'a', 'b', 'c'};
  ASSERT_EQ(VStrCopyNCharsC(&s, unterminated, 2), VMemErr_None);
  EXPECT_EQ(Chars(s), "ab");
  // One byte more than length byte plus text: 1 + 2 + 1.
  EXPECT_EQ(GetHandleSize(s), 4);

  // VStrAlloc sets the length byte along with the size: 10 gives an 11-byte block, and 1000 is cut
  // to 255.
  ASSERT_EQ(VStrAlloc(&s, 10), VMemErr_None);
  EXPECT_EQ(**s, 10);
  EXPECT_EQ(GetHandleSize(s), 11);
  ASSERT_EQ(VStrAlloc(&s, 1000), VMemErr_None);
  EXPECT_EQ(static_cast<unsigned char>(**s), 255);

  ASSERT_EQ(VStrSetFromCStr(&s, nullptr), VMemErr_None);  // no text: the empty string
  EXPECT_EQ(Chars(s), "");
  ASSERT_EQ(VStrCopyNCharsC(&s, nullptr, 0), VMemErr_None);
  EXPECT_EQ(Chars(s), "");

  EXPECT_EQ(VStrDispose(&s), VMemErr_None);
  EXPECT_EQ(s, nullptr);
}

TEST(VStr, AFailedResizeKeepsTheLength) {
  VStr s = nullptr;
  ASSERT_EQ(VStrInit(&s), VMemErr_None);
  ASSERT_EQ(VStrSetFromCStr(&s, "abc"), VMemErr_None);
  HLock(s);
  EXPECT_EQ(VStrSetFromCStr(&s, "longer text"), VMemErr_NoMemory);
  EXPECT_EQ(VStrAlloc(&s, 40), VMemErr_NoMemory);
  // Holds only if the length byte is written after the resize succeeds; written earlier, it would
  // claim 11 or 40 characters in a block sized for three.
  EXPECT_EQ(Chars(s), "abc");
  HUnlock(s);
  VStrDispose(&s);
}

TEST(VStr, CompareAnswersPStrCmp) {
  VStr a = nullptr;
  VStr b = nullptr;
  VStrInit(&a);
  VStrInit(&b);
  VStrSetFromCStr(&a, "abcd");
  VStrSetFromCStr(&b, "ab");
  int32_t r = 0;
  // The return value is a status and the order comes back through r. "ab" is a prefix of "abcd",
  // so the result is the length difference, 4 - 2 = 2.
  EXPECT_EQ(VStrCompare(a, b, 0xFFFF, &r), VMemErr_None);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(VStrCmp(b, a), -2);
  VStrSetFromCStr(&b, "abcd");
  EXPECT_EQ(VStrCmp(a, b), 0);
  VStrDispose(&a);
  VStrDispose(&b);
}

// The first differing byte decides; if there is none, the lengths are subtracted. Only the byte
// difference is cut to 8 bits: 255 characters against none gives the full 255.
TEST(PStr, PStrCmpCases) {
  struct Case {
    std::string a, b;
    int16_t want;
  } cases[] = {
      {"abc", "abc", 0},
      {"", "", 0},
      {"abcdef", "abc", 3},
      {"ab", "abcde", -3},
      {"abd", "abc", 1},
      {"abc", "abd", -1},
      // Bytes taken as signed 8-bit values, the difference cut to 8 bits.
      {"\x80", "\x01", 127},              // -128 - 1 = -129 → 127
      {"\x01", "\x80", -127},             // 1 + 128 = 129 → -127
      {"\x7F", "\x80", -1},               // 127 + 128 = 255 → -1
      {"\xFF", std::string(1, 0), -1},
      {std::string(255, 'q'), "", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(PStrCmp(P(c.a).data(), P(c.b).data()), c.want);
  }
}

TEST(PStr, InPlaceConversions) {
  unsigned char buf[300];
  std::memcpy(buf, "\x03xyz", 4);
  // The text moves down one byte and the terminator takes the freed place: 03 x y z becomes x y z
  // 00. CStrToPStr reverses this.
  EXPECT_EQ(PStrToCStr(buf), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "xyz");
  EXPECT_EQ(CStrToPStr(buf), 3);
  EXPECT_EQ(std::memcmp(buf, "\x03xyz", 4), 0);

  std::memset(buf, 'k', 280);
  buf[280] = 0;
  EXPECT_EQ(CStrToPStr(buf), 255);
  EXPECT_EQ(buf[0], 255);
  EXPECT_EQ(cstrlen("four"), 4);

  unsigned char dst[8] = {};
  pstrcpy(dst, P("abc").data());
  // The literal is split because "\x03abc" would read a, b and c as further hex digits.
  EXPECT_EQ(std::memcmp(dst, "\x03" "abc\0", 5), 0);
}

TEST(PStr, PstrcmpiIgnoresTheTableCaseAndLeavesItsArguments) {
  // The capitals and lower letters of the lower-case table.
  const unsigned char roman[][2] = {
      {0x80, 0x8A}, {0x81, 0x8C}, {0x82, 0x8D}, {0x83, 0x8E}, {0x84, 0x96},
      {0x85, 0x9A}, {0x86, 0x9F}, {0xAE, 0xBE}, {0xAF, 0xBF}, {0xCB, 0x88},
      {0xCC, 0x8B}, {0xCD, 0x9B}, {0xCE, 0xCF}, {0xD9, 0xD8}};
  std::vector<std::pair<std::string, std::string>> same{
      {"HELLO world", "hello WORLD"}, {"AZ", "az"}, {"", ""}};
  for (auto& r : roman) same.push_back({std::string("x") + char(r[0]), std::string("X") + char(r[1])});
  for (auto& [a, b] : same) {
    SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
    // Kept in variables so that they can be compared with fresh copies after the call.
    auto pa = P(a);
    auto pb = P(b);
    EXPECT_EQ(pstrcmpi(pa.data(), pb.data()), 0);
    EXPECT_EQ(pa, P(a));
    EXPECT_EQ(pb, P(b));
  }
  // Capitals outside the table are not lowered; other letters differ.
  const std::pair<std::string, std::string> differ[] = {
      {"\xE5", "\x89"}, {"\xE7", "\x87"}, {"\xF2", "\x9C"}, {"abc", "abd"}, {"ab", "abc"}};
  for (auto& [a, b] : differ) {
    SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
    int16_t r = pstrcmpi(P(a).data(), P(b).data());
    EXPECT_NE(r, 0);
    // Only the sign is answered, unlike the differences PStrCmp gives.
    EXPECT_TRUE(r == -1 || r == 1);
  }
}

TEST(PStr, LiucompstringLowersInPlace) {
  auto a = P("ABC\x80");
  auto b = P("abc\x8A");
  EXPECT_EQ(liucompstring(a.data(), b.data()), 0);
  // Unlike pstrcmpi, this routine writes the lowered text back into its argument, so callers must
  // pass writable buffers they can afford to change.
  EXPECT_EQ(a, P("abc\x8A"));
}

}  // namespace
