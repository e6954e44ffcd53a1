/*
 * Formats numbers independently of the process locale and turns "." in number text into the
 * locale's decimal point. Formatting runs through CFormat, which switches to a shared C locale
 * created on first use. The decimal point is looked up once and remembered, so a later change of
 * locale is not noticed.
 */
#include "Igc/IgcCLocaleNumeric.h"

#include "Igc/IgcMutex.h"

#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>

std::atomic<char> IgcCLocaleNumeric::decimalPt_{'.'};
std::atomic<bool> IgcCLocaleNumeric::decimalPointObtained_{false};

namespace {
constinit IgcOnceLock_Static CLocaleOnce_;
locale_t CLocale_ = nullptr;  // published by CLocaleOnce_

locale_t CLocale()
{
    CLocaleOnce_.run([] {
        CLocale_ = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (!CLocale_)
            throw static_cast<IgcException*>(new IgcEx_Alloc(IGC_WHERE));
    });
    return CLocale_;
}

// printf-style text in the C locale. The locale is switched for the calling
// thread only, so other threads and the process locale are untouched.
std::string CFormat(char const* format, ...) __attribute__((format(printf, 1, 2)));
std::string CFormat(char const* format, ...)
{
    // Obtained first, so that a failure here leaves no thread locale or argument list to restore.
    locale_t const c = CLocale();
    std::string text;
    va_list args;
    va_start(args, format);
    locale_t const old = uselocale(c);
    va_list again;
    // The first pass only measures and uses up args, so the second needs its own copy.
    va_copy(again, args);
    int const n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
        try {
            text.resize(std::size_t(n));
        } catch (...) {
            uselocale(old);
            va_end(again);
            va_end(args);
            throw;
        }
        // The terminator lands on the string's own closing null, hence n + 1.
        std::vsnprintf(text.data(), std::size_t(n) + 1, format, again);
    }
    uselocale(old);
    va_end(again);
    va_end(args);
    return text;
}
}  // namespace

// ---- IgcCLocaleNumeric -------------------------------------------------------------

void IgcCLocaleNumeric::GetDecimalPoint()
{
    if (decimalPointObtained_.load(std::memory_order_acquire))
        return;
    lconv const* const conv = localeconv();
    if (!conv) {
        decimalPt_.store('.', std::memory_order_relaxed);
        // Set even on failure: later calls return quietly with "." in place instead of throwing
        // again.
        decimalPointObtained_.store(true, std::memory_order_release);
        throw static_cast<IgcException*>(new IgcEx_CLocaleCantDetermine(IgcWhere::CreateRaw("IgcCLocaleNumeric", 112)));
    }
    char const* const point = conv->decimal_point;
    // decimalPt_ holds a single char, so a point of two or more bytes cannot be kept.
    if (point && std::strlen(point) >= 2) {
        decimalPt_.store('.', std::memory_order_relaxed);
        decimalPointObtained_.store(true, std::memory_order_release);
        throw static_cast<IgcException*>(new IgcEx_CLocaleUnsupportedDecPt(IgcWhere::CreateRaw("IgcCLocaleNumeric", 104)));
    }
    // An empty point (no locale gives one) reads as ".".
    decimalPt_.store(point && point[0] ? point[0] : '.', std::memory_order_relaxed);
    // Release, so that a thread seeing the flag also sees the point stored before it.
    decimalPointObtained_.store(true, std::memory_order_release);
}

char IgcCLocaleNumeric::DecimalPoint()
{
    GetDecimalPoint();
    return decimalPt_.load(std::memory_order_relaxed);
}

// out needs room for the text and its terminator; each "." is replaced one for one, so the length
// stays the same.
void IgcCLocaleNumeric::LocaleFloatsString(char const* text, char* out)
{
    char const point = DecimalPoint();
    std::size_t i = 0;
    for (; text[i]; ++i)
        out[i] = text[i] == '.' ? point : text[i];
    out[i] = '\0';
}

std::string IgcCLocaleNumeric::LocaleFloatsString(std::string_view text)
{
    char const point = DecimalPoint();
    std::string out(text);
    for (char& c : out)
        if (c == '.')
            c = point;
    return out;
}

std::string IgcCLocaleNumeric::FloatString(double x, char const* format)
{
    return CFormat(format, x);
}

int IgcCLocaleNumeric::FloatString(char* out, double x, char const* format)
{
    std::string const text = FloatString(x, format);
    // FloatStringMax does not count the terminator, so out must hold one char more. On overflow
    // out is left untouched.
    if (text.size() > std::size_t(FloatStringMax))
        throw static_cast<IgcException*>(new IgcEx_Overflow(IGC_WHERE));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return int(text.size());
}

// ---- IgcNumberKMG --------------------------------------------------------------------

IgcNumberKMG::IgcNumberKMG(double x)
{
    char const* const sign = x < 0 ? "-" : "";
    x = std::fabs(x);  // also keeps -0 from printing as "-0"
    char const* suffix = "";
    // Units are powers of 1024 but change above 999, so four-digit values are avoided: 999 prints
    // as "999", 1000 as "0.98k".
    if (x > 999.0 * (1 << 20)) {
        suffix = "G";
        x /= 1 << 30;
    } else if (x > 999.0 * (1 << 10)) {
        suffix = "M";
        x /= 1 << 20;
    } else if (x > 999.0) {
        suffix = "k";
        x /= 1 << 10;
    }
    text_ = CFormat("%s%.2f", sign, x);
    if (text_.find('.') != std::string::npos) {
        // 2048 is "2.00" here, loses its zeros and then the bare point, and ends as "2k"; 1536
        // ends as "1.5k".
        text_.erase(text_.find_last_not_of('0') + 1);
        if (text_.back() == '.')
            text_.pop_back();
    }
    text_ += suffix;
}

std::ostream& operator<<(std::ostream& os, IgcNumberKMG const& n)
{
    return os << n.c_str();
}
