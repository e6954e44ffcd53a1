#include "IgcTiff/IgcTiffDir.h"

#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffException.h"

namespace {

// The tag table's numbers, checked at compile time: ascending, 99 of them.
constexpr unsigned TagNumbers_[] = {
#define IGC_TIFF_TAG_NUMBER_(num, member, Kind, ...) num,
    IGC_TIFF_TAGS(IGC_TIFF_TAG_NUMBER_)
#undef IGC_TIFF_TAG_NUMBER_
};
static_assert(sizeof TagNumbers_ / sizeof TagNumbers_[0] == IgcTiffTagArray::Size);
constexpr bool Ascending_()
{
    for (size_t i = 1; i < sizeof TagNumbers_ / sizeof TagNumbers_[0]; ++i)
        if (TagNumbers_[i - 1] >= TagNumbers_[i])
            return false;
    return true;
}
static_assert(Ascending_());

}  // namespace

IgcTiffTagArray::IgcTiffTagArray(IgcTiffDir& dir) noexcept
    : tags_{
#define IGC_TIFF_TAG_POINTER_(num, member, Kind, ...) &dir.member,
          IGC_TIFF_TAGS(IGC_TIFF_TAG_POINTER_)
#undef IGC_TIFF_TAG_POINTER_
      }
{
}

IgcTiffDir::IgcTiffDir(IgcTiff* tiff, IgcTiffDir* prev) : tiff_(tiff)
{
    if (prev)
        prev->next_ = this;
}

IgcTiffDir::~IgcTiffDir() = default;
