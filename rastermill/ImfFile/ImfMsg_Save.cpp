// The notices of a file anchor's save.

#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"

#include <algorithm>

ImfMsg_SaveDone::ImfMsg_SaveDone(ImfAnchor_File* anc, IgcSmartPointer<IgcException> ex,
                                 IgcSmartPointer<IgcException> afterwards)
    : anc_(anc), ex_(std::move(ex)), afterwards_(std::move(afterwards))
{
}

ImfMsg_SaveDone::~ImfMsg_SaveDone()
{
    // Released in a fixed order, both exceptions before anc_, whatever order the members are
    // declared in.
    afterwards_ = nullptr;
    ex_ = nullptr;
    anc_ = nullptr;
}

ImfMsg_SaveProgress::ImfMsg_SaveProgress(ImfAnchor_File* anc, double pixelsToSave, double pixelsThisSave,
                                         double pixelsSaved)
    : anc_(anc), pixelsToSave_(pixelsToSave), pixelsThisSave_(pixelsThisSave), pixelsSaved_(pixelsSaved)
{
}

ImfMsg_SaveProgress::~ImfMsg_SaveProgress() = default;

// Only the total and the saved count matter here; pixelsThisSave_ plays no part. With 50 of 200
// pixels saved the result is 0.25.
double ImfMsg_SaveProgress::fractionDone() const noexcept
{
    // Written so that a NaN count gives 0, not NaN.
    if (!(pixelsToSave_ > 0.0))
        return 0.0;
    double const f = pixelsSaved_ / pixelsToSave_;
    // Catches a negative or NaN quotient, such as infinity over infinity.
    if (!(f > 0.0))
        return 0.0;
    // 250 of 200 saved still reports 1.
    return std::min(f, 1.0);
}
