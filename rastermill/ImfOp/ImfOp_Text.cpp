/*
 * Holds a stream in the classic locale for one scope.
 */
#include "ImfOp/ImfOp_Text.h"

#include <ios>

ImfOp_ClassicLocale::ImfOp_ClassicLocale(std::ios_base& s) : s_(s), old_(s.imbue(std::locale::classic())) {}

ImfOp_ClassicLocale::~ImfOp_ClassicLocale() { s_.imbue(old_); }
