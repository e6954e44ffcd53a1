#pragma once
// Helpers of the operations' node-chain text: it is written and read in the
// classic locale whatever the stream's own, so the guard imbues that locale
// for its lifetime and gives the stream back its own afterwards.

#include <iosfwd>
#include <locale>

class ImfOp_ClassicLocale {
public:
    explicit ImfOp_ClassicLocale(std::ios_base& s);
    ~ImfOp_ClassicLocale();
    ImfOp_ClassicLocale(ImfOp_ClassicLocale const&) = delete;
    ImfOp_ClassicLocale& operator=(ImfOp_ClassicLocale const&) = delete;

private:
    std::ios_base& s_;
    std::locale old_;
};
