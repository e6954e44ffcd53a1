#pragma once
// Diagnostic printing: objects write their lines behind a prefix (label,
// indent level, tag) so that nested objects indent under their owner.

#include <iosfwd>

class IgcDumpPrefix {
public:
    constexpr IgcDumpPrefix() noexcept = default;
    constexpr IgcDumpPrefix(char const* label, int indent, char const* tag = nullptr) noexcept
        : label_(label), indent_(indent), tag_(tag) {}

    char const* label() const noexcept { return label_; }
    int indent() const noexcept { return indent_; }
    char const* tag() const noexcept { return tag_; }

    // The same prefix, indented one (or n) levels further.
    IgcDumpPrefix deeper(int n = 1) const noexcept { return {label_, indent_ + n, tag_}; }
    IgcDumpPrefix withIndent(int indent) const noexcept { return {label_, indent, tag_}; }
    IgcDumpPrefix withTag(char const* tag) const noexcept { return {label_, indent_, tag}; }

private:
    char const* label_ = nullptr;
    int indent_ = 0;
    char const* tag_ = nullptr;
};

std::ostream& operator<<(std::ostream& os, IgcDumpPrefix const& prefix);

class IgcDumpable {
public:
    // 0: the brief form (as a rule one line); 1: the full form.
    using Level = int;

    virtual ~IgcDumpable() = default;

    void dump(std::ostream& os, Level level) const { dump_(os, level, IgcDumpPrefix()); }
    void dump(std::ostream& os, Level level, IgcDumpPrefix prefix) const { dump_(os, level, prefix); }

    virtual void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const = 0;
};

// Level 1 with an empty prefix.
std::ostream& operator<<(std::ostream& os, IgcDumpable const& object);

// One line each: prefix, value, end of line, whatever the level.
void IgcDump(char value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(unsigned char value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(int value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(unsigned int value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(char const* value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(double value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
void IgcDump(void const* value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
// No line of its own: the object's dump_ with the same level and prefix.
void IgcDump(IgcDumpable const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
