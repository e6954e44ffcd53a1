#include "Irs/IrsHls.h"

#include <cmath>

void AngleWrap(double* angle)
{
    double a = *angle;
    if (!std::isfinite(a)) {
        *angle = std::nan("");
        return;
    }
    // Whole turns one at a time keep ordinary angles exact to the bit; a
    // huge one is first brought within a turn exactly by the remainder.
    if (std::fabs(a) >= 360.0 * 1024.0)
        a = std::fmod(a, 360.0) + 0.0;  // + 0.0: no -0 from a whole number of turns
    while (a < 0.0)
        a += 360.0;
    while (a >= 360.0)
        a -= 360.0;
    *angle = a;
}

void IrsRgbToHls(double r, double g, double b, double* h, double* l, double* s)
{
    double mx = b;
    if (g > mx)
        mx = g;
    if (r > mx)
        mx = r;
    double mn = b;
    if (g < mn)
        mn = g;
    if (r < mn)
        mn = r;
    double const d = mx - mn;
    double const sum = mx + mn;
    double const light = sum * 0.5;
    if (d == 0.0) {
        *l = light;
        *s = 0.0;
        *h = -1.0;
        return;
    }
    double const sat = light <= 0.5 ? d / sum : d / (2.0 - sum);
    double x;
    if (r == mx)
        x = (g - b) / d;
    else if (g == mx)
        x = (b - r) / d + 2.0;
    else
        x = (r - g) / d + 4.0;
    double hue = x * 60.0;
    AngleWrap(&hue);
    *l = light;
    *s = sat;
    *h = hue;
}

void IrsHlsToRgb(double h, double l, double s, double* r, double* g, double* b)
{
    // A hue from outside the engine may be anything: what has no angle is
    // taken as grey.
    if (s == 0.0 || h < 0.0 || !std::isfinite(h)) {
        *r = *g = *b = l;
        return;
    }
    AngleWrap(&h);
    double const x = h / 60.0;
    int const k = int(x);  // 0 to 5: h < 360 gives x < 6 after rounding
    double m1, m2;
    if (l <= 0.5) {
        m1 = l - l * s;
        m2 = l + l * s;
    } else {
        m1 = (l - s) + l * s;
        m2 = (l + s) - l * s;
    }
    double const d = m2 - m1;
    switch (k) {
    case 0: *r = m2, *g = m1 + x * d, *b = m1; break;
    case 1: *r = m2 - (x - 1.0) * d, *g = m2, *b = m1; break;
    case 2: *r = m1, *g = m2, *b = m1 + (x - 2.0) * d; break;
    case 3: *r = m1, *g = m2 - (x - 3.0) * d, *b = m2; break;
    case 4: *r = m1 + (x - 4.0) * d, *g = m1, *b = m2; break;
    default: *r = m2, *g = m1, *b = m2 - (x - 5.0) * d; break;
    }
}
