/*
 * Builds the message texts of exception classes, whose members the macros here generate from class
 * lists in the header. Each generated class keeps its wording in Template, and its constructor
 * passes that and the caller's texts to IgcFf_FormatMessage_, which returns a new[] string for
 * msg_. The exception object owns that string, and the destructors defined here release it with
 * delete[].
 */
#include "IgcFf/IgcFfException.h"

#include <cstring>
#include <new>

// Replaces each "%s" in turn with the next of the n texts. A null text adds nothing, and a "%s"
// after the n-th is copied as it stands. For "a %s b" with "xy" the first pass counts 2 + 2 + 2 =
// 6, so 7 bytes are allocated. The caller must delete[] the result.
char* IgcFf_FormatMessage_(char const* tmpl, char const* const* texts, int n)
{
    // Measure first, so the one allocation is exact.
    size_t len = 0;
    int used = 0;
    for (char const* p = tmpl; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < n) {
            len += texts[used] ? std::strlen(texts[used]) : 0;
            ++used;
            ++p;
        } else {
            ++len;
        }
    }
    char* out = new (std::nothrow) char[len + 1];
    if (!out)
        IgcThrow(new IgcEx_Alloc(IGC_WHERE));
    char* q = out;
    used = 0;
    // This test for "%s" must stay identical to the one in the measuring loop, or the text written
    // would no longer fit the length allocated.
    for (char const* p = tmpl; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < n) {
            if (char const* t = texts[used]) {
                size_t const l = std::strlen(t);
                std::memcpy(q, t, l);
                q += l;
            }
            ++used;
            ++p;
        } else {
            *q++ = *p;
        }
    }
    *q = '\0';
    return out;
}

// init_ formats into m before it deletes msg_, so a throw while formatting leaves the old message
// in place. As it deletes whatever msg_ holds, msg_ must already be null or owned when the
// constructor calls it.
#define IGC_FF_EX_DEFINE_(Name, Text)                                                 \
    char const* const Name::Template = Text;                                          \
    Name::Name(char const* text, IgcWhere const* where, IgcException* cause)          \
        : IgcFfException(where, cause)                                                \
    {                                                                                 \
        init_(text);                                                                  \
    }                                                                                 \
    Name::~Name() { delete[] msg_; }                                                  \
    void Name::init_(char const* text)                                                \
    {                                                                                 \
        char* m = IgcFf_FormatMessage_(Template, &text, 1);                           \
        delete[] msg_;                                                                \
        msg_ = m;                                                                     \
    }
IGC_FF_EX_MESSAGE_CLASSES(IGC_FF_EX_DEFINE_)
#undef IGC_FF_EX_DEFINE_

IgcFfBmpException::~IgcFfBmpException() { delete[] msg_; }
IgcFfEpsException::~IgcFfEpsException() { delete[] msg_; }
IgcFfPsdException::~IgcFfPsdException() { delete[] msg_; }

#define IGC_FF_EX_DEFINE_ONE_(Name, Family, Text)                                     \
    char const* const Name::Template = Text;                                          \
    Name::Name(char const* text, IgcWhere const* where, IgcException* cause)          \
        : Family(where, cause)                                                        \
    {                                                                                 \
        msg_ = IgcFf_FormatMessage_(Template, &text, 1);                              \
    }
// The first "%s" of the template takes file, the second reason.
#define IGC_FF_EX_DEFINE_TWO_(Name, Family, Text)                                     \
    char const* const Name::Template = Text;                                          \
    Name::Name(char const* file, char const* reason, IgcWhere const* where,           \
               IgcException* cause)                                                   \
        : Family(where, cause)                                                        \
    {                                                                                 \
        char const* const texts[2] = {file, reason};                                  \
        msg_ = IgcFf_FormatMessage_(Template, texts, 2);                              \
    }
IGC_FF_EX_ONE_TEXT_CLASSES(IGC_FF_EX_DEFINE_ONE_)
IGC_FF_EX_TWO_TEXT_CLASSES(IGC_FF_EX_DEFINE_TWO_)
#undef IGC_FF_EX_DEFINE_ONE_
#undef IGC_FF_EX_DEFINE_TWO_
