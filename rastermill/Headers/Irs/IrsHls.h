#pragma once
// Conversions of one colour between red-green-blue and hue-lightness-
// saturation, in double precision. Channels are fractions, normally in
// [0, 1]; hue is in degrees, -1 standing for a grey without hue. Nothing is
// clamped. Pure functions; they cannot fail.

// Brings *angle into [0, 360) by whole turns; an angle already in range is
// left bit for bit. A non-finite angle has no turn to remove and becomes NaN.
void AngleWrap(double* angle);

// Writes lightness, saturation and hue; a grey has s = 0 and h = -1. When
// two channels tie for the maximum, red wins over green and green over blue.
void IrsRgbToHls(double r, double g, double b, double* h, double* l, double* s);

// A negative or non-finite hue, or zero saturation, gives the grey l.
void IrsHlsToRgb(double h, double l, double s, double* r, double* g, double* b);
