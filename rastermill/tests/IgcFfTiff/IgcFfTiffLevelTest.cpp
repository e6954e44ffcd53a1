#include "IgcTiff/IgcFfTiff.h"
#include <gtest/gtest.h>
TEST(IgcFfTiffLevel, Placeholder) { EXPECT_TRUE(IgcFfTiff_IsTiled(nullptr, IgcXY(256, 256))); }
