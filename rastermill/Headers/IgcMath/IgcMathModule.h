#pragma once
// The math module's use count. Every module that builds on geometry grabs it
// from its own grab function; the first grab brings the core module up and
// builds no tables (each table is built where it is first needed).

class IgcCompid;

// Takes one use of the module; the first grabs the core module. Safe from any
// thread, and from a thread already inside a grab or drop (the lock nests).
void IgcMath_Grab();
// Gives one use back; the last drops the core module. Drops must pair with
// grabs: a stray drop drives the count negative and stops nothing.
void IgcMath_Drop();
// True while the use count is not 0.
bool IgcMath_Test_IsAlive() noexcept;

// The module's component id; it lives from load to unload, whatever the count.
extern IgcCompid IgcMathCompid;
