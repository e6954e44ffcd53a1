#pragma once
// One entry of a colour census: a colour and the number of pixels counted
// for it. IrsRas::reduceColors hands out an array of these made with new[];
// the caller releases it with delete[].

#include <cstdint>

struct storeRGBnCount {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    uint64_t count;
};
