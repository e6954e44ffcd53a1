#include "ImfOp/ImfOp_Grab.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfCore.h"
#include "Irs/IrsModule.h"

#include <atomic>
#include <iterator>

// The tag value belongs to the build, which may pass it in.
#ifndef IMFOP_COMPID_TAG
#define IMFOP_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char ImfOpTag_[] = IMFOP_COMPID_TAG;

void ImfCoreGrab_() { ImfCore::Grab(); }
void ImfCoreDrop_() { ImfCore::Drop(); }

constexpr ImfOp::LowerModule StandardLower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
    {"IgcIo", IgcIo_Grab, IgcIo_Drop},
    {"IgcWork", IgcWork_Grab, IgcWork_Drop},
    {"IgcMath", IgcMath_Grab, IgcMath_Drop},
    {"Irs", Irs_Grab, Irs_Drop},
    {"ImfCore", ImfCoreGrab_, ImfCoreDrop_},
};

// Dropped in the grab order: each keeps its own count, so the order only
// decides which reaches zero first.
constinit IgcModuleChain Chain_(StandardLower_, static_cast<int>(std::size(StandardLower_)));
std::atomic<int> InitRuns_{0};
std::atomic<int> UninitRuns_{0};

}  // namespace

IgcCompid ImfOpCompid(ImfOpTag_);

void ImfOp::Init_()
{
    // The id's text is read so that the module's tag is linked in.
    (void)ImfOpCompid.str();
    InitRuns_.fetch_add(1, std::memory_order_relaxed);
}

void ImfOp::Uninit_() { UninitRuns_.fetch_add(1, std::memory_order_relaxed); }

void ImfOp::Grab() { Chain_.grab(Init_); }

void ImfOp::Drop() { Chain_.drop(Uninit_); }

bool ImfOp::Test_IsAlive() noexcept { return Chain_.alive(); }

void ImfOp::Test_LowerModules(LowerModule const* table, int count) { Chain_.test_lower(table, count); }

int ImfOp::Test_InitRuns() noexcept { return InitRuns_.load(std::memory_order_relaxed); }
int ImfOp::Test_UninitRuns() noexcept { return UninitRuns_.load(std::memory_order_relaxed); }
