#pragma once
// Closed-form real roots of quadratics and cubics.
//
// The coefficients are first divided by the largest of their magnitudes, and
// the decisions (a vanishing leading coefficient, a vanishing discriminant)
// compare the scaled values with 32 times the machine epsilon: a leading
// coefficient that small drops the degree, a discriminant that small gives a
// double root. Only the outputs that receive a root are written; the others
// keep their values. Roots are reported in ascending order. When every
// coefficient is 0 the result is 0: every x solves it and there is no finite
// list to report.

// The real cube root; negative for negative x.
double IgcCubeRoot(double x) noexcept;

// The number (0, 1 or 2) of real roots of a*x^2 + b*x + c, written to r1, r2.
int IgcQuadratic(double a, double b, double c, double* r1, double* r2) noexcept;

// The number (1, 2 or 3, or that of the quadratic when a vanishes) of real
// roots of a*x^3 + b*x^2 + c*x + d, written to r1, r2, r3. A root found through
// the vanishing of the depressed cubic's linear term (a triple root, or one
// real root beside a negligible p) is written to all three outputs.
int IgcCubic(double a, double b, double c, double d, double* r1, double* r2, double* r3) noexcept;
