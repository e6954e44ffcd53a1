// The simple stroke: a rectangle around every segment's chord, no joins.

#include "IgcMath/IgcPath.h"

#include <cmath>
#include <memory>

IgcPath_body* IgcPath_body::strokeDumb(double w) const
{
    // The source's fill rule is not taken over: overlaps must add up.
    std::unique_ptr<IgcPath_body> r(new IgcPath_body());
    for (IgcContour const* c = contours_.first(); c != nullptr; c = c->next()) {
        for (IgcContourSegment const* s = c->body()->segments().first(); s != nullptr; s = s->next()) {
            IgcFXY const A = s->pointFirst();
            IgcFXY const B = s->pointLast();
            if (A == B)
                continue;
            IgcFXY const D = B - A;
            double const k = 1 / std::sqrt(D.x * D.x + D.y * D.y);
            IgcFXY const U((D.x * w) * k, (D.y * w) * k);
            IgcFXY const P(-U.y, U.x);
            // A negative w reverses U and P, which taken literally would pull
            // the ends in by |w| (and turn a segment shorter than 2|w| inside
            // out, against the others). Exchanging the ends gives the
            // rectangle of |w|, entered at the opposite corner, turning the
            // same way.
            IgcFXY const E0 = w < 0 ? B : A;
            IgcFXY const E1 = w < 0 ? A : B;
            r->moveto(E0 - U + P);
            r->lineto(E1 + U + P);
            r->lineto(E1 + U - P);
            r->lineto(E0 - U - P);
            r->closepath();
        }
    }
    return r.release();
}
