/*
 * Builds the texts of the TIFF exceptions and warnings. An exception owns a heap copy of its
 * message in msg_, made by format_ or formatv_ in its constructor and freed by the base
 * destructor. Errors and warnings in the older style pass through IgcTiff_OldTextV, which returns
 * a fixed-size buffer by value, so the text outlives the formatting call and leaves the caller
 * nothing to release.
 */
#include "IgcTiff/IgcTiffException.h"

#include "Igc/IgcString.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>
#include <string>

namespace {

char* NewText_(size_t n)
{
    // The non-throwing new lets a failure surface as the library's own exception type. The caller
    // owns the array and frees it with delete[].
    char* p = new (std::nothrow) char[n];
    if (!p)
        IgcThrow(new IgcEx_Alloc(IGC_WHERE));
    return p;
}

}  // namespace

IgcTiffException::~IgcTiffException() { delete[] msg_; }

void IgcTiffException::format_(char const* tmpl, char const* text)
{
    // The template's one "%s" takes the text verbatim.
    if (!text)
        text = "";
    // Copied by hand rather than formatted, so a percent sign in the text has no effect. Template
    // "A %s B" with "x" gives head 2, text 1 and rest 2, hence 6 bytes with the terminator.
    // Without a "%s" the text is dropped.
    char const* at = std::strstr(tmpl, "%s");
    size_t const head = at ? size_t(at - tmpl) : std::strlen(tmpl);
    size_t const tl = at ? std::strlen(text) : 0;
    char const* tail = at ? at + 2 : tmpl + head;
    size_t const rest = std::strlen(tail);
    char* m = NewText_(head + tl + rest + 1);
    std::memcpy(m, tmpl, head);
    std::memcpy(m + head, text, tl);
    std::memcpy(m + head + tl, tail, rest + 1);
    // Freed only after the new text is built: tmpl or text may point into it, and a failed
    // allocation leaves the old message intact.
    delete[] msg_;
    msg_ = m;
}

void IgcTiffException::formatv_(char const* tmpl, ...)
{
    va_list a;
    va_start(a, tmpl);
    // The measuring pass uses up a, so the second pass needs its own copy.
    va_list b;
    va_copy(b, a);
    int const n = std::vsnprintf(nullptr, 0, tmpl, a);
    va_end(a);
    char* m = NewText_(size_t(n < 0 ? 0 : n) + 1);
    std::vsnprintf(m, size_t(n < 0 ? 0 : n) + 1, tmpl, b);
    va_end(b);
    delete[] msg_;
    msg_ = m;
}

// Defines the template, constructor and destructor of a class whose message takes one text; the
// class list supplies names and templates.
#define IGC_TIFF_EX_DEFINE_TEXT_(Name, Text)                                     \
    char const* const Name::Template = Text;                                     \
    Name::Name(char const* text, IgcWhere const* where, IgcException* cause)     \
        : IgcTiffException(where, cause)                                         \
    {                                                                            \
        format_(Template, text);                                                 \
    }                                                                            \
    Name::~Name() = default;
#define IGC_TIFF_EX_DEFINE_FIXED_(Name, Text)                                    \
    char const* const Name::Template = Text;                                     \
    Name::Name(IgcWhere const* where, IgcException* cause)                       \
        : IgcTiffException(where, cause)                                         \
    {                                                                            \
        format_(Template, nullptr);                                              \
    }                                                                            \
    Name::~Name() = default;
IGC_TIFF_EX_TEXT_CLASSES(IGC_TIFF_EX_DEFINE_TEXT_)
IGC_TIFF_EX_FIXED_CLASSES(IGC_TIFF_EX_DEFINE_FIXED_)
#undef IGC_TIFF_EX_DEFINE_TEXT_
#undef IGC_TIFF_EX_DEFINE_FIXED_

IgcTiffEx_RangeError::IgcTiffEx_RangeError(char const* what, int value, IgcWhere const* where,
                                           IgcException* cause)
    : IgcTiffException(where, cause)
{
    formatv_("%s range error (%d)", what ? what : "", value);
}

IgcTiffEx_RangeError::~IgcTiffEx_RangeError() = default;

IgcTiffEx_OldErrorWrapper::IgcTiffEx_OldErrorWrapper(char const* text, IgcWhere const* where)
    : IgcTiffException(where, nullptr)
{
    // The finished text goes in as data, so percent signs left in it are not read as a format.
    format_("%s", text);
}

IgcTiffEx_OldErrorWrapper::~IgcTiffEx_OldErrorWrapper() = default;

IgcTiffOldText IgcTiff_OldTextV(char const* first, char const* fmt, va_list args)
{
    va_list again;
    va_copy(again, args);
    int const n = std::vsnprintf(nullptr, 0, fmt, args);
    std::string full = std::string("IgcTiff (") + (first ? first : "") + "): ";
    size_t const head = full.size();
    // One extra character gives vsnprintf room for its terminator, which pop_back then removes.
    full.resize(head + size_t(n < 0 ? 0 : n) + 1);
    std::vsnprintf(full.data() + head, full.size() - head, fmt, again);
    va_end(again);
    full.pop_back();
    // The older buffer held 2048 bytes: longer texts are cut at 2047.
    IgcTiffOldText t;
    size_t const keep = full.size() < size_t(IgcTiffOldText::Size) ? full.size() : size_t(IgcTiffOldText::Size) - 1;
    std::memcpy(t.text, full.data(), keep);
    t.text[keep] = '\0';
    return t;
}

IgcTiffOldText IgcTiff_OldText(char const* first, char const* fmt, ...)
{
    va_list a;
    va_start(a, fmt);
    IgcTiffOldText t = IgcTiff_OldTextV(first, fmt, a);
    va_end(a);
    return t;
}

void IgcTiff_ThrowOld(IgcWhere const* where, char const* path, char const* fmt, ...)
{
    va_list a;
    va_start(a, fmt);
    IgcTiffOldText const t = IgcTiff_OldTextV(path, fmt, a);
    // Ended before the throw, which would otherwise leave the function without reaching va_end.
    va_end(a);
    IgcThrow(new IgcTiffEx_OldErrorWrapper(t.text, where));
}

// Keeps its own copy, because the buffer that IgcTiff_Warn passes is a local one.
IgcTiff_Warning::IgcTiff_Warning(char const* text) : text_(IgcStrdup(text ? text : "")) {}

IgcTiff_Warning::~IgcTiff_Warning() { delete[] text_; }

void IgcTiff_Warning::dump_(std::ostream& os, IgcDumpPrefix prefix) const
{
    os << prefix << text_ << '\n';
}

void IgcTiff_Warn(char const* place, int line, char const* first, char const* fmt, ...)
{
    // Tested first, so a disabled log costs no formatting.
    if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) < 1)
        return;
    va_list a;
    va_start(a, fmt);
    IgcTiffOldText const t = IgcTiff_OldTextV(first, fmt, a);
    va_end(a);
    IgcLogEvent::LogOne_(new IgcTiff_Warning(t.text), IgcWhere::CreateRaw(place, line), 1);
}
