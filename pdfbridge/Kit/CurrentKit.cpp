/*
 * Keeps the process's one kit, made as a GsKit on first use unless InstallKit came first, and
 * wraps malloc so that a test can make one chosen allocation fail.
 */
#include <cstdlib>

#include "Bridge/Recovery.h"
#include "pdfbridge/BridgeTesting.h"
#include "pdfbridge/GsKit.h"
#include "pdfbridge/Kit.h"

namespace pdfbridge {

namespace {

std::unique_ptr<Kit>& Slot() {
  static std::unique_ptr<Kit> kit;
  return kit;
}

int failAt = 0;

}  // namespace

Kit& CurrentKit() {
  auto& kit = Slot();
  if (!kit) kit = std::make_unique<GsKit>();
  return *kit;
}

Kit* InstallKit(std::unique_ptr<Kit> kit) {
  Slot() = std::move(kit);
  return Slot().get();
}

void* Allocate(size_t bytes) {
  // FailAllocation(3) lets two calls pass and fails the third; the countdown then rests at zero.
  if (failAt > 0 && --failAt == 0) return nullptr;
  return std::malloc(bytes ? bytes : 1);
}

void Release(void* block) { std::free(block); }

namespace testing {
void FailAllocation(int n) { failAt = n; }
}  // namespace testing

}  // namespace pdfbridge
