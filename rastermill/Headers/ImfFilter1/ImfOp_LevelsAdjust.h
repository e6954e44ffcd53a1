#pragma once
// The levels effect: colour channels remapped through four 256-entry
// tables built at construction from level records. Record 0 (the master)
// acts on every channel; record k acts on channel k before the master does.
// Tables serve components by colour group (RGB: red, green, blue; CMYK: the
// four inks; grey: the grey); other groups are left as they are. An indexed
// image keeps its index samples: freeze remaps its colour map instead.

#include "IgcMath/IgcRectArea.h"
#include "ImfOp/ImfOp_Filter1x1.h"

#include <cstddef>
#include <cstdint>

// One level record as the host lays it out (native byte order).
struct ImfOp_DataLevels {
    int32_t inputLow;   // at or below: outputLow
    int32_t inputHigh;  // at or above: outputHigh
    double gamma;       // between them the normalised input goes to the power 1 / gamma
    int32_t outputHigh;
    int32_t outputLow;
};
static_assert(sizeof(ImfOp_DataLevels) == 24 && offsetof(ImfOp_DataLevels, gamma) == 8);

class ImfOp_LevelsAdjust : public ImfOp_Filter1x1 {
public:
    using Ptr = IgcSmartPointer<ImfOp_LevelsAdjust>;

    // Reads min(count, 5) records.
    ImfOp_LevelsAdjust(IgcRectArea area, int count, ImfOp_DataLevels const* levels);
    ImfOp_LevelsAdjust(ImfOp_LevelsAdjust const& o);
    ~ImfOp_LevelsAdjust() override;

    static Ptr Create(IgcRectArea const& area, int count, ImfOp_DataLevels const* levels)
    {
        return Ptr(new ImfOp_LevelsAdjust(area, count, levels));
    }

    // The tables from the records. A count above 5 reads five records, a
    // count of 0 or below gives identity tables; a table the count does not
    // reach is the master record's. A count of 5 (master and four inks)
    // works in the inverted domain.
    void createTransTable(int count, ImfOp_DataLevels const* levels);
    // The master record's level function (also what each record's is).
    static int32_t Level(ImfOp_DataLevels const& r, int32_t x) noexcept;

    // Table t (0 .. 3), 256 entries.
    int32_t const* transTable(int t) const noexcept { return transTable_ + 256 * t; }

    // Remaps an inherited colour map, then freezes the leaf.
    void freeze() override;
    void filter_(IrsRas const& ras) const override;
    // The alpha plane is never changed.
    void filterAlpha_(IrsRas const& alpha) const override;
    IgcSmartPointer<ImfNode> clone_() const override;

private:
    int32_t transTable_[4 * 256];
};
