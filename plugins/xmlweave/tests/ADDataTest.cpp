// Data other plug-ins attach.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "xmlweave/ADData.h"

namespace {

// A negative size is how a missing id is answered, so it becomes a marker text. An entry of zero
// bytes gives an empty string, and the two cases stay apart in a comparison.
std::string Bytes(ADData& d, unsigned long id) {
  const long n = d.GetADDataSize(id);
  return n < 0 ? "<none>" : std::string(d.GetADData(id), size_t(n));
}

TEST(ADData, SetReplaceAndFlags) {
  ADData d;
  EXPECT_EQ(d.SetADData(1, const_cast<char*>("abc"), 3, 1, 0), 1);
  // The last argument decides about an id that is already there: with 0 the call is refused and
  // bytes and flags stay as they were, with 1 further down both are replaced.
  EXPECT_EQ(d.SetADData(1, const_cast<char*>("xy"), 2, 0, 0), 0);
  EXPECT_EQ(Bytes(d, 1), "abc");
  EXPECT_EQ(d.GetADDataFlags(1), 1);
  EXPECT_EQ(d.SetADData(1, const_cast<char*>("xy"), 2, 0, 1), 1);
  EXPECT_EQ(Bytes(d, 1), "xy");
  EXPECT_EQ(d.GetADDataFlags(1), 0);
  EXPECT_EQ(d.SetADDataFlags(1, 1), 1);
  EXPECT_EQ(d.GetADDataFlags(1), 1);
  // An empty entry still has a data pointer.
  EXPECT_EQ(d.SetADData(2, nullptr, 0, 0, 0), 1);
  EXPECT_EQ(d.GetADDataSize(2), 0);
  EXPECT_NE(d.GetADData(2), nullptr);
  // A missing id.
  EXPECT_EQ(d.GetADDataSize(9), -1);
  EXPECT_EQ(d.GetADData(9), nullptr);
  // 2 stands for a missing entry; the entries here carry 0 or 1, so the answers cannot be mixed
  // up.
  EXPECT_EQ(d.GetADDataFlags(9), 2);
  EXPECT_EQ(d.SetADDataFlags(9, 1), 0);
  EXPECT_EQ(d.RemoveADData(9), 0);
}

TEST(ADData, TheCallersBufferMayGoAfterSetting) {
  ADData d;
  auto buffer = std::make_unique<char[]>(4);
  std::memcpy(buffer.get(), "data", 4);
  d.SetADData(FourCC("VkT\0"), buffer.get(), 4, 1, 0);
  // The store must have its own copy by now, because the source is freed before the bytes are read
  // back.
  buffer.reset();
  EXPECT_EQ(Bytes(d, FourCC("VkT\0")), "data");
}

TEST(ADData, RemovingKeepsTheOthersInOrder) {
  for (unsigned long removed : {1ul, 2ul, 3ul}) {
    SCOPED_TRACE(removed);
    ADData d;
    for (unsigned long id : {1ul, 2ul, 3ul}) d.SetADData(id, const_cast<char*>("x"), 1, 0, 0);
    EXPECT_EQ(d.RemoveADData(removed), 1);
    std::vector<unsigned long> left;
    // GetNext takes no argument, so the store itself keeps the place of the walk: two walks over
    // one store would disturb each other.
    for (ADDataContent* c = d.GetFirst(); c; c = d.GetNext()) left.push_back(c->GetDataId());
    std::vector<unsigned long> expected;
    for (unsigned long id : {1ul, 2ul, 3ul})
      if (id != removed) expected.push_back(id);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(d.GetADDataSize(removed), -1);
  }
}

// A holder makes its store on the first entry: before it and after, it
// answers every call as a store does.
template <class Store>
std::vector<long> Answers(Store& d) {
  // Pointers go in as null or not null, since the addresses of two objects differ anyway. The
  // sequence removes its entry at the end, which lets the same object be asked a second time.
  std::vector<long> out;
  auto ask = [&](unsigned long id) {
    out.push_back(d.GetADDataSize(id));
    out.push_back(d.GetADData(id) != nullptr);
    out.push_back(d.GetADDataContentById(id) != nullptr);
    out.push_back(long(d.GetADDataFlags(id)));
  };
  ask(1);
  out.push_back(d.SetADDataFlags(1, 1));
  out.push_back(d.RemoveADData(1));
  out.push_back(d.SetADData(1, "abc", 3, 1, 0));
  out.push_back(d.SetADData(1, "xy", 2, 0, 0));
  ask(1);
  out.push_back(d.SetADDataFlags(1, 0));
  ask(1);
  out.push_back(d.RemoveADData(1));
  ask(1);
  return out;
}

TEST(ADData, AHolderAnswersAsAStoreDoes) {
  ADData store;
  ADDataHolder<> holder;
  EXPECT_EQ(Answers(holder), Answers(store));
  EXPECT_EQ(Answers(holder), Answers(store));  // again, with the store made
}

}  // namespace
