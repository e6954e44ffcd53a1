#include "IgcWorkLink_.h"

#include "Igc/IgcMutex.h"
#include "IgcWork/IgcWork.h"

void IgcWorkLink_::SpecPaidOff() { IgcIntMt::Inc<int32_t>(IgcWork::SpecStats_[0]); }

int64_t IgcWorkLink_::KMemUsed() { return IgcWork::KMemUsed(); }
bool IgcWorkLink_::KMemFits(int64_t extraKb, double maxKb) { return IgcWork::KMemFits(extraKb, maxKb); }
