#include "IgcTiff/IgcTiffModule.h"

#include "Igc/IgcCompid.h"
#include "Igc/IgcModule.h"
#include "Igc/IgcModuleChain.h"
#include "IgcIo/IgcIoModule.h"

#include <atomic>
#include <cstdint>
#include <exception>

// The tag value belongs to the build, which may pass it in.
#ifndef IGCTIFF_COMPID_TAG
#define IGCTIFF_COMPID_TAG "$Name:  $"
#endif

namespace {

// Writable: the id shortens its tag in place.
char IgcTiffTag_[] = IGCTIFF_COMPID_TAG;


void Init_() { (void)IgcTiffCompid.str(); }
void Uninit_() {}

constexpr IgcLowerModule Lower_[] = {
    {"Igc", Igc_Grab, Igc_Drop},
    {"IgcIo", IgcIo_Grab, IgcIo_Drop},
};
constinit IgcModuleChain Chain_(Lower_, 2);

}  // namespace

IgcCompid IgcTiffCompid(IgcTiffTag_);

void IgcTiff_Grab() { Chain_.grab(Init_); }

void IgcTiff_Drop() { Chain_.drop(Uninit_); }

bool IgcTiff_Test_IsAlive() noexcept { return Chain_.alive(); }
