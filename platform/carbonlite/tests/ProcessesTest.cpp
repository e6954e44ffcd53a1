// The process table, Apple-event lists and delivery to a process's handler.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/Processes.h"

namespace {

// Starts from kNoProcess, which makes the first GetNextProcess call yield the first entry. The
// call that finds no further entry returns an error and leaves psn at kNoProcess again, so the
// same psn could start another walk.
std::vector<uint32_t> Walk() {
  std::vector<uint32_t> types;
  ProcessSerialNumber psn{0, kNoProcess};
  while (GetNextProcess(&psn) == 0) {
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    EXPECT_EQ(GetProcessInformation(&psn, &info), 0);
    types.push_back(info.processSignature);
  }
  EXPECT_EQ(psn.lowLongOfPSN, kNoProcess);
  return types;
}

TEST(Processes, TheHostFirstThenThoseAdded) {
  EXPECT_EQ(Walk().size(), 1u);
  const ProcessSerialNumber other = cl::test::AddProcess({"Other", FourCC("APPL"), FourCC("OTHR"), 77});
  // Whole-list comparison checks the order as well as the contents: the host 'VFln' stays ahead of
  // the added process.
  EXPECT_EQ(Walk(), (std::vector<uint32_t>{FourCC("VFln"), FourCC("OTHR")}));
  int32_t pid = 0;
  EXPECT_EQ(GetProcessPID(&other, &pid), 0);
  EXPECT_EQ(pid, 77);
  // A short record gets only the fields that fit.
  ProcessInfoRec info{};
  // The length ends right after the four bytes of processType. The signature is preset to 1, and
  // finding that 1 afterwards shows that nothing was written past the stated length.
  info.processInfoLength = offsetof(ProcessInfoRec, processType) + 4;
  info.processSignature = 1;
  ASSERT_EQ(GetProcessInformation(&other, &info), 0);
  EXPECT_EQ(info.processType, FourCC("APPL"));
  EXPECT_EQ(info.processSignature, 1u);
  cl::test::RemoveProcess(other);
  EXPECT_EQ(GetProcessInformation(&other, &info), procNotFound);
}

TEST(AppleEventLists, ItemsByIndex) {
  AEDescList list;
  ASSERT_EQ(AECreateList(nullptr, 0, 0, &list), 0);
  const int32_t a = 1, b = 2, c = 3;
  // Index 0 appends. After the four successful puts the list holds 2, "xyz" and 3; with a count of
  // 3, index 5 would leave a gap and is refused.
  ASSERT_EQ(AEPutPtr(&list, 0, typeSInt32, &a, 4), 0);
  ASSERT_EQ(AEPutPtr(&list, 0, typeChar, "xyz", 3), 0);
  ASSERT_EQ(AEPutPtr(&list, 1, typeSInt32, &b, 4), 0);  // replaces the first
  ASSERT_EQ(AEPutPtr(&list, 3, typeSInt32, &c, 4), 0);  // count + 1 appends
  EXPECT_EQ(AEPutPtr(&list, 5, typeSInt32, &c, 4), errAEIllegalIndex);
  int32_t n = 0;
  ASSERT_EQ(AECountItems(&list, &n), 0);
  EXPECT_EQ(n, 3);
  int32_t v = 0;
  DescType type = 0;
  Size size = 0;
  EXPECT_EQ(AEGetNthPtr(&list, 1, typeSInt32, nullptr, &type, &v, 4, &size), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(AEGetNthPtr(&list, 2, typeSInt32, nullptr, &type, &v, 4, &size), errAECoercionFail);
  char text[2] = {};
  // The wildcard takes the item as stored, without coercion. The buffer holds 2 of the 3 bytes:
  // the copy is cut to "xy", while size reports the full 3.
  EXPECT_EQ(AEGetNthPtr(&list, 2, typeWildCard, nullptr, &type, text, 2, &size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::memcmp(text, "xy", 2), 0);
  EXPECT_EQ(AEGetNthPtr(&list, 4, typeWildCard, nullptr, &type, &v, 4, &size), errAEIllegalIndex);
  AEDisposeDesc(&list);
}

// Counts its calls through refCon and copies the 16-bit direct parameter into the reply. A
// negative value is also its result: 7 returns 0, -33 returns -33.
OSErr Echo(const AppleEvent* event, AppleEvent* reply, void* refCon) {
  ++*static_cast<int*>(refCon);
  int16_t v = 0;
  if (AEGetParamPtr(event, keyDirectObject, typeSInt16, nullptr, &v, 2, nullptr)) return -50;
  if (reply) AEPutParamPtr(reply, keyDirectObject, typeSInt16, &v, 2);
  return v < 0 ? OSErr(v) : OSErr(0);
}

TEST(AppleEventSend, DeliveryToTheTargetsHandler) {
  const ProcessSerialNumber target = cl::test::AddProcess({"Echo", FourCC("APPL"), FourCC("ECHO"), 5});
  int calls = 0;
  AEAddressDesc address;
  ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &target, sizeof target, &address), 0);
  AppleEvent event, reply;
  ASSERT_EQ(AECreateAppleEvent(FourCC("test"), FourCC("echo"), &address, kAutoGenerateReturnID, 0, &event), 0);
  EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr),
            connectionInvalid);  // no handler yet
  cl::SetAppleEventHandler(target, &Echo, &calls);
  struct Row {
    int16_t value;
    int16_t errn;  // 0: none in the reply
  } rows[] = {{7, 0}, {-33, -33}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    // The event is reused, so this put must replace the earlier value: the second pass has to read
    // back -33, not 7.
    ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeSInt16, &r.value, 2), 0);
    // The send answers 0 even when the handler returns -33; the handler's error travels in the
    // reply under keyErrorNumber.
    ASSERT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr), 0);
    int16_t v = 0, e = 0;
    EXPECT_EQ(AEGetParamPtr(&reply, keyDirectObject, typeSInt16, nullptr, &v, 2, nullptr), 0);
    EXPECT_EQ(v, r.value);
    EXPECT_EQ(AEGetParamPtr(&reply, keyErrorNumber, typeSInt16, nullptr, &e, 2, nullptr),
              r.errn ? 0 : errAEDescNotFound);
    EXPECT_EQ(e, r.errn);
    AEDisposeDesc(&reply);
  }
  EXPECT_EQ(AESend(&event, nullptr, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr), 0);
  // Two rows and the send without a reply. The first send, made before a handler was set, never
  // reached Echo.
  EXPECT_EQ(calls, 3);
  cl::SetAppleEventHandler(target, nullptr, nullptr);
  cl::test::RemoveProcess(target);
  // The event still carries the address of the removed process, so the error now concerns the
  // process itself, not its absent handler.
  EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr), procNotFound);
  AEDisposeDesc(&event);
  AEDisposeDesc(&address);
}

}  // namespace
