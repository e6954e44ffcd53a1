#pragma once
// libjpeg-turbo as the engine sees it: the public API and the module records
// of jpegint.h. The library is linked as Debian ships it; everything the
// engine adds lives in this module around it.

#include <cstddef>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>
}
