#include "ImfOp/ImfOp_Grab.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcMutex.h"
#include "IgcIo/IgcIoModule.h"
#include "IgcMath/IgcMathModule.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfCore.h"
#include "Irs/IrsModule.h"

#include <atomic>
#include <cstdint>
#include <exception>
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

// Nestable: a start step of this thread may grab the module again.
constinit IgcMutexNestable_Static ModuleLock_;
// Changed under ModuleLock_; read without it by Test_IsAlive.
std::atomic<int32_t> UseCount_{0};
ImfOp::LowerModule const* Lower_ = StandardLower_;
int LowerCount_ = static_cast<int>(std::size(StandardLower_));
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

void ImfOp::Grab()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    UseCount_.store(was + 1, std::memory_order_relaxed);
    if (was != 0)
        return;
    // A failed start gives back what it took and the use, so the module is
    // not alive over modules that are down and the next grab starts afresh.
    int up = 0;
    try {
        for (; up < LowerCount_; ++up)
            Lower_[up].grab();
        Init_();
    } catch (...) {
        while (up > 0)
            Lower_[--up].drop();
        UseCount_.store(was, std::memory_order_relaxed);
        throw;
    }
}

void ImfOp::Drop()
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    int32_t const was = UseCount_.load(std::memory_order_relaxed);
    // A drop without a grab would take the modules below down under others.
    if (was <= 0)
        return;
    UseCount_.store(was - 1, std::memory_order_relaxed);
    if (was != 1)
        return;
    Uninit_();
    // In the grab order. Every module gets its use back even when the stop
    // of one raises; the first failure then passes on.
    std::exception_ptr first;
    for (int i = 0; i < LowerCount_; ++i) {
        try {
            Lower_[i].drop();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

bool ImfOp::Test_IsAlive() noexcept { return UseCount_.load(std::memory_order_relaxed) != 0; }

void ImfOp::Test_LowerModules(LowerModule const* table, int count)
{
    IgcLocker<IgcMutex_Static__> hold(ModuleLock_);
    if (table == nullptr) {
        Lower_ = StandardLower_;
        LowerCount_ = static_cast<int>(std::size(StandardLower_));
    } else {
        Lower_ = table;
        LowerCount_ = count;
    }
}

int ImfOp::Test_InitRuns() noexcept { return InitRuns_.load(std::memory_order_relaxed); }
int ImfOp::Test_UninitRuns() noexcept { return UninitRuns_.load(std::memory_order_relaxed); }
