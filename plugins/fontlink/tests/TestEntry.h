// The entry the tests link the core with: activation under the link's
// identifier and a setup that checks revision 181's triple and fills its 99
// groups, so that host functions are reached through real tables.
#pragma once

#include <cstdint>

#include "vfhost/HostTest.h"

namespace fontlink::test {

int32_t Entry(void* record);

class LinkedTest : public vfhost::HostTest {
 protected:
  void SetUp() override;
};

}  // namespace fontlink::test
