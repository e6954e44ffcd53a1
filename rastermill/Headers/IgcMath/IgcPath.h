#pragma once
// Vector outlines: contours of line and cubic segments with a fill rule,
// built PostScript-fashion by moveto, lineto, curveto and closepath.
//
// IgcPath is a copy-on-write handle over a counted IgcPath_body, whose
// contours share their bodies too: a body with count 1 belongs to one handle
// and changes in place, a shared one is only read. Bounds are kept up to date
// by every building step.
//
// The operations that make a new body (clone, operator*, flatten, closeAll,
// strokeDumb) return it floating; wrap it in an IgcPath, which takes it.
//
// A path has a name of up to 255 bytes (Photoshop path blocks carry it); the
// clone, the transforms, flattening and closing keep it (the stroke is a new
// outline and has none). Equality and the stored form leave it out: it names
// the outline, it is not part of its shape.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcContour.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class IgcStoreContext;
class IgcLoadContext;

class IgcPath_body : public IgcRefCount, public IgcPath_types {
public:
    using ContourQ = IgcDq<IgcContour, IgcContour_d_cmp, IgcContour_d>;

    IgcPath_body() noexcept = default;
    IgcPath_body(IgcPath_body const&) = delete;
    IgcPath_body& operator=(IgcPath_body const&) = delete;
    ~IgcPath_body() override;

    IGC_ALLOC_POOL_DECLARE

    // The shared empty body, counted once for itself and never freed.
    static IgcPath_body* TheDefaultBody();
    // Shares every contour body with this one.
    IgcPath_body* clone() const;

    // A second moveto just replaces the pending point: the contour is made
    // by the next lineto or curveto.
    void moveto(IgcFXY p);
    // Dropped without a report when no contour is open.
    void lineto(IgcFXY p);
    void curveto(IgcFXY c1, IgcFXY c2, IgcFXY end);
    // Right after a moveto it cancels the pending contour.
    void closepath();
    void checkNewContour();

    void fill(FillType rule) noexcept { fillType_ = rule; }
    FillType fill() const noexcept { return fillType_; }
    // Null is the empty name; a longer one keeps its first 255 bytes.
    void name(char const* text);
    char const* name() const noexcept { return name_.c_str(); }
    static constexpr int NameMax = 255;
    IgcFRect boundRect() const noexcept { return bounds_; }
    int len() const;
    // True for a path without contours.
    bool closed() const noexcept;
    bool movePending() const noexcept { return movePending_ != 0; }
    // May hold cubic segments: flatten before scan conversion.
    bool curved() const noexcept { return curved_ != 0; }
    IgcFXY current() const noexcept { return current_; }
    ContourQ const& contours() const noexcept { return contours_; }

    IgcPath_body* operator*(IgcMat3x2 const& m) const;
    // Contour bodies shared with other paths stay as they are.
    void transform(IgcMat3x2 const& m);

    // Bounds, the curved mark and the current point are not compared.
    bool operator==(IgcPath_body const& o) const;
    bool nearEqual(IgcPath_body const& o, double tolerance) const;

    // Curves replaced by lines within the tolerance; straight contours are
    // shared, not copied.
    IgcPath_body* flatten(double tolerance) const;
    void addFlattenedBez(double tolerance, IgcFXY p0, IgcFXY p1, IgcFXY p2, IgcFXY p3);
    void addFlattenedBez_recurse(double limit, IgcFXY p0, IgcFXY p1, IgcFXY p2, IgcFXY p3, int depth);
    // Every contour closed; open ones that enclose nothing are dropped.
    IgcPath_body* closeAll() const;
    int windingNumber(IgcFXY p) const;

    // One closed rectangle per segment, reaching w beyond it on every side,
    // all in one rotational direction, under the Winding rule.
    IgcPath_body* strokeDumb(double w) const;

private:
    template <class Same>
    bool compare_(IgcPath_body const& o, Same same) const;
    // The bounds of the contours; the all-zero rectangle when there are none.
    IgcFRect contourBounds_() const noexcept;
    void unite_(IgcFRect const& r) noexcept;
    void append_(IgcContour* c) noexcept;
    // The last contour when it is open, else null.
    IgcContour* openLast_() const noexcept;

    ContourQ contours_;
    std::string name_;
    FillType fillType_ = Winding;
    IgcFRect bounds_;
    int32_t movePending_ = 0;
    int32_t curved_ = 0;
    IgcFXY current_;
    int64_t count_ = 0;
};

class IgcPath : public IgcSmartValue<IgcPath_body>, public IgcPath_types {
public:
    // On the shared empty body.
    IgcPath();
    // Takes a floating body (as the body operations return) or shares one.
    explicit IgcPath(IgcPath_body* body) noexcept : IgcSmartValue(body) {}

    // Building: each makes the body private to this handle first.
    void moveto(IgcFXY p) { bodyW_()->moveto(p); }
    void lineto(IgcFXY p) { bodyW_()->lineto(p); }
    void curveto(IgcFXY c1, IgcFXY c2, IgcFXY end) { bodyW_()->curveto(c1, c2, end); }
    void closepath() { bodyW_()->closepath(); }
    void fill(FillType rule) { bodyW_()->fill(rule); }
    void name(char const* text) { bodyW_()->name(text); }
    void transform(IgcMat3x2 const& m) { bodyW_()->transform(m); }

    FillType fill() const noexcept { return body()->fill(); }
    char const* name() const noexcept { return body()->name(); }
    IgcFRect boundRect() const noexcept { return body()->boundRect(); }
    int len() const { return body()->len(); }
    bool closed() const noexcept { return body()->closed(); }
    bool curved() const noexcept { return body()->curved(); }

    IgcPath operator*(IgcMat3x2 const& m) const { return IgcPath(*body() * m); }
    IgcPath flatten(double tolerance) const { return IgcPath(body()->flatten(tolerance)); }
    IgcPath closeAll() const { return IgcPath(body()->closeAll()); }
    IgcPath strokeDumb(double w) const { return IgcPath(body()->strokeDumb(w)); }
    int windingNumber(IgcFXY p) const { return body()->windingNumber(p); }

    // The same body is equal without a look inside.
    bool operator==(IgcPath const& o) const { return body() == o.body() || *body() == *o.body(); }
    bool nearEqual(IgcPath const& o, double tolerance) const
    {
        return body() == o.body() || body()->nearEqual(*o.body(), tolerance);
    }
};

// Storable form: fill rule, contour count, then per contour its closed flag,
// segment count and one tagged line per segment ("l" or "c" and the points).
// Loading replays the segments after the contours the path already holds; a
// malformed record raises IgcEx_StorableBadSyntax (or the stream's own
// failure) and leaves the path as it was. Non-finite coordinates are refused.
void IgcStore(IgcPath const& path, IgcStoreContext& cx);
void IgcLoad(IgcPath& path, IgcLoadContext& cx);

// Text form, one line per segment. Reading throws nothing: a malformed text
// leaves the path as it was and the stream failed or bad. The bounds line is
// skipped: bounds are rebuilt from the segments.
std::ostream& operator<<(std::ostream& os, IgcPath const& path);
std::istream& operator>>(std::istream& is, IgcPath& path);

// The prefix, the text form and an empty line; the level is not used.
void IgcDump(IgcPath const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
