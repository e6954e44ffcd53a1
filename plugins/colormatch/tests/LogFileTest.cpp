// The log-file reader over both kinds of file: positions, reads cut at
// the end, the host handle put back, and readers that failed to open.
#include "CmTestKit.h"
#include "colormatch/LogFile.h"
#include "glue/HostFunctions.h"
#include "vfhost/HostFn.h"

namespace {

using cmtest::P;

class LogFile : public cmtest::CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Start();
    cmtest::WriteFile(disk() + "/Documents/ten", "0123456789");
  }
};

TEST_F(LogFile, PositionsReadsAndTheEnd) {
  s_logfilerec* r = nullptr;
  ASSERT_EQ(disklogfile_open(P("VFDisk:Documents:ten"), nullptr, &r), 0);
  EXPECT_EQ(r->kind, FourCC("disk"));
  EXPECT_EQ(r->length, 10);
  char buf[16] = {};
  int32_t got = -1;
  EXPECT_EQ(logfile_setposabsolute(r, 10), 0);
  EXPECT_EQ(logfile_setposabsolute(r, 11), 2);
  EXPECT_EQ(logfile_setposabsolute(r, -1), 2);
  EXPECT_EQ(r->position, 10);
  EXPECT_EQ(logfile_readdata(r, 4, buf, &got), 0);
  EXPECT_EQ(got, 0);
  ASSERT_EQ(logfile_setposabsolute(r, 7), 0);
  EXPECT_EQ(logfile_readdata(r, 8, buf, &got), 0);
  EXPECT_EQ(std::string(buf, size_t(got)), "789");
  // Consecutive reads need no seek; a read elsewhere seeks once.
  ASSERT_EQ(logfile_setposabsolute(r, 2), 0);
  size_t mark = log().mark();
  EXPECT_EQ(logfile_readdata(r, 2, buf, &got), 0);
  EXPECT_EQ(logfile_readdata(r, 2, buf, &got), 0);
  EXPECT_EQ(std::string(buf, 2), "45");
  EXPECT_EQ(log().names(mark), (cmtest::Names{"admemory 1028", "adxio 4095", "adxio 4094", "admemory 1028", "adxio 4094"}));
  // A read without buffer only advances, cut at the end.
  EXPECT_EQ(logfile_readdata(r, 100, nullptr, &got), 0);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(r->position, 10);
  logfileoprec op{};
  op.operation = 100;
  for (int32_t asked : {100, 101, 200, 300, 301, 302, 400, 401}) {
    op.argument = asked;
    EXPECT_EQ(logfile_callhandler(r, &op), 0);
    EXPECT_EQ(op.result, asked == 401 ? 0 : 1) << asked;
  }
  op.operation = 999;
  EXPECT_EQ(logfile_callhandler(r, &op), 0);
  EXPECT_EQ(op.supported, 0);
  mark = log().mark();
  EXPECT_EQ(logfile_close(r), 0);
  EXPECT_EQ(log().names(mark), (cmtest::Names{"admemory 1028", "adxio 4098", "adxio 4090"}));
}

// Each reader of a disk file gives its handle back: readers opened and
// closed one after another leave the host holding no more handles.
TEST_F(LogFile, ReadersOneAfterAnotherLeaveNoHandles) {
  const size_t before = model().xioFiles.size();
  for (const char* name : {"ten", "none", "ten", "ten"}) {
    s_logfilerec* r = nullptr;
    disklogfile_open(P(std::string("VFDisk:Documents:") + name), nullptr, &r);
    logfile_close(r);
  }
  vfhost::host().override<ad::G_adxio, 4093>([](Handle, int16_t) -> int32_t { return -36; });
  s_logfilerec* r = nullptr;
  EXPECT_EQ(disklogfile_open(P("VFDisk:Documents:ten"), nullptr, &r), 4);
  logfile_close(r);
  EXPECT_EQ(model().xioFiles.size(), before);
}

TEST_F(LogFile, ClosingAnXioReaderPutsTheHandleBack) {
  FSSpec spec{};
  int16_t ref = 0;
  ASSERT_EQ(FSMakeFSSpec(0, 0, P("VFDisk:Documents:ten"), &spec), 0);
  ASSERT_EQ(FSpOpenDF(&spec, 1, &ref), 0);
  Handle file = model().xioFile(ref);
  ASSERT_EQ(SetFPos(ref, 1, 6), 0);
  s_logfilerec* r = nullptr;
  ASSERT_EQ(XioLogfile_open(file, &r), 0);
  EXPECT_EQ(r->start, 6);
  EXPECT_EQ(r->position, 0);  // positions are absolute file offsets
  char buf[4] = {};
  int32_t got = 0;
  EXPECT_EQ(logfile_readdata(r, 3, buf, &got), 0);
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(logfile_close(r), 0);
  int32_t at = 0;
  EXPECT_EQ(GetFPos(ref, &at), 0);
  EXPECT_EQ(at, 6);
  FSClose(ref);
  // A handle whose position cannot be read gives no reader.
  r = reinterpret_cast<s_logfilerec*>(1);
  EXPECT_EQ(XioLogfile_open(nullptr, &r), 1);
  EXPECT_EQ(r, nullptr);
}

TEST_F(LogFile, AReaderThatFailedToOpenAnswersOne) {
  struct Row {
    const char* what;
    std::function<void()> fault;
    cmtest::Names calls;
  };
  const Row rows[] = {
      {"missing file", [] {}, {"adxio 4088"}},
      {"4093 fails", [] { vfhost::host().override<ad::G_adxio, 4093>([](Handle, int16_t) -> int32_t { return -36; }); },
       {"adxio 4088", "adxio 4093", "adxio 4098", "adxio 4090"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.fault();
    s_logfilerec* r = nullptr;
    size_t mark = log().mark();
    EXPECT_EQ(disklogfile_open(P(std::string("VFDisk:Documents:") + (row.calls.size() == 1 ? "none" : "ten")), nullptr, &r), 4);
    EXPECT_EQ(log().names(mark), row.calls);
    ASSERT_NE(r, nullptr);
    char c;
    EXPECT_EQ(logfile_setposabsolute(r, 0), 1);
    EXPECT_EQ(logfile_readdata(r, 1, &c, nullptr), 1);
    EXPECT_EQ(logfile_close(r), 1);  // and freed (LeakSanitizer)
  }
  s_logfilerec* r = nullptr;
  EXPECT_EQ(disklogfile_open(nullptr, nullptr, &r), 1);
  EXPECT_EQ(disklogfile_open(P("x"), nullptr, nullptr), 1);
  EXPECT_EQ(logfile_close(nullptr), 1);
}

}  // namespace
