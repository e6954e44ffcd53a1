// The machine's primary Ethernet address, where the platform asked Open
// Transport for the hardware address of its first Ethernet port.
#pragma once

#include "carbonlite/MacTypes.h"

namespace cl {

// The address of the first interface by name under /sys/class/net that is
// not a loopback and has a nonzero address; false (and `address` unchanged)
// when there is none.
CL_API bool PrimaryEthernetAddress(uint8_t address[6]);

}  // namespace cl

namespace cl::test {
// Fixes the address PrimaryEthernetAddress answers; null: there is none.
CL_API void SetEthernetAddress(const uint8_t address[6]);
// Back to the machine's interfaces.
CL_API void UseRealEthernetAddress();
}  // namespace cl::test
