#pragma once
// Number text that does not depend on the process locale, and the compact
// "k", "M", "G" form of reports.

#include "Igc/IgcException.h"

#include <atomic>
#include <ios>
#include <locale>
#include <string>
#include <string_view>

// Text that is read back (stored node chains, areas) is written and read in
// the classic locale whatever the stream's: a digit-grouping locale would
// break reloading. Imbues it for the guard's lifetime, then gives the stream
// its own locale back.
class IgcClassicLocaleGuard {
public:
    explicit IgcClassicLocaleGuard(std::ios_base& s) : s_(s), old_(s.imbue(std::locale::classic())) {}
    ~IgcClassicLocaleGuard() { s_.imbue(old_); }
    IgcClassicLocaleGuard(IgcClassicLocaleGuard const&) = delete;
    IgcClassicLocaleGuard& operator=(IgcClassicLocaleGuard const&) = delete;

private:
    std::ios_base& s_;
    std::locale old_;
};

class IgcCLocaleNumeric {
public:
    // Determines the locale's decimal point once (localeconv). Only the first
    // call can throw: IgcEx_CLocaleCantDetermine or, for a point of more than
    // one byte, IgcEx_CLocaleUnsupportedDecPt; either way the point is then ".".
    static void GetDecimalPoint();
    // The point GetDecimalPoint determined.
    static char DecimalPoint();

    // Copies text to out with each "." replaced by the locale's decimal point,
    // for parsers that follow the locale. out must hold as many bytes as text.
    static void LocaleFloatsString(char const* text, char* out);
    static std::string LocaleFloatsString(std::string_view text);

    // x formatted with the printf-style format as C-locale text (a "." for a
    // decimal point, whatever the process locale). The char* form writes at
    // most 52 bytes: a longer text throws IgcEx_Overflow and writes nothing.
    // Returns the formatted length.
    static int FloatString(char* out, double x, char const* format);
    static std::string FloatString(double x, char const* format);

    static constexpr int FloatStringMax = 51;

private:
    // Stored without a lock: concurrent first calls store the same value.
    static std::atomic<char> decimalPt_;
    static std::atomic<bool> decimalPointObtained_;
};

class IgcEx_CLocaleCantDetermine : public IgcException {
public:
    explicit IgcEx_CLocaleCantDetermine(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Can't determine decimal point character"; }
    using IgcException::what;
};

class IgcEx_CLocaleUnsupportedDecPt : public IgcException {
public:
    explicit IgcEx_CLocaleUnsupportedDecPt(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcException(where, cause) {}
    char const* what() override { return "Decimal points of more than one byte are not supported"; }
    using IgcException::what;
};

// The compact form of a number: two decimals at most, trailing zeros dropped,
// and a suffix of k (2^10), M (2^20) or G (2^30) above 999 of the next lower
// unit: 999, 0.98k, 1.5k, -2M, 3G.
class IgcNumberKMG {
public:
    explicit IgcNumberKMG(double x);
    char const* c_str() const noexcept { return text_.c_str(); }

private:
    std::string text_;
};

// Writes the text as one field (the stream's width applies to all of it).
std::ostream& operator<<(std::ostream& os, IgcNumberKMG const& n);
