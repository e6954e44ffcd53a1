// The callback side of the interface for other plug-ins: the published
// group, handler lists in priority order, the parameters and the places the
// plug-in raises them, seen from the client plug-in where a client sees it.
#include "InterfaceKit.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientKorlanADFactory.h"

namespace xmltest {
namespace {

class InterfaceCallbackTest : public InterfaceTest {};

TEST_F(InterfaceCallbackTest, ClientFindsTheGroupAndItsVersions) {
  StartWithClient();
  ClientCommand c = Send(client::kVersion);
  ASSERT_EQ(c.result, 0);
  EXPECT_EQ(c.values[0], 1);
  EXPECT_EQ(c.values[1], 0x01100000);
  EXPECT_EQ(c.values[2], 3);
  EXPECT_EQ(c.values[3], int64_t(reinterpret_cast<ADWord>(
                             static_cast<korlanAD::KorlanADFactory*>(ADInterface::thisOne->GetFactory()))));
  EXPECT_EQ(Send(99).result, client::kUnknownCommand);
}

}  // namespace
}  // namespace xmltest
