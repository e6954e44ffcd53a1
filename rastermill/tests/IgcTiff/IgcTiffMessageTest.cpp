// The exception family's messages, the older-style text and the warning
// event.

#include "Igc/IgcLogEvent.h"
#include "IgcTiff/IgcTiffException.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Copies the text out before IgcAdopt takes the exception, so the returned string does not depend
// on the exception any more. The caller must not use e afterwards.
std::string WhatOf(IgcException* e)
{
    std::string const s = e->what();
    IgcAdopt(e);
    return s;
}

TEST(IgcTiffMessage, FamilyTexts)
{
    // The exceptions are made with new and handled by pointer, as they are when thrown. The path
    // with %s and the text ending in 100% must come out unchanged, which shows that arguments are
    // not read as format strings.
    struct Case {
        IgcException* e;
        char const* text;
    } const cases[] = {
        {new IgcTiffEx_Unsupported("Unsupported compression scheme.", IGC_WHERE),
         "Unsupported: Unsupported compression scheme."},
        {new IgcTiffEx_BadTag(IGC_WHERE), "Bad TIFF tag"},
        {new IgcTiffEx_FileMode("q", IGC_WHERE), "Bad file mode 'q'"},
        {new IgcTiffEx_NotTiff("/a/b%s.tif", IGC_WHERE), "File is not TIFF format: /a/b%s.tif"},
        {new IgcTiffEx_FileCorrupt("x.tif", IGC_WHERE), "File is corrupt: x.tif"},
        {new IgcTiffEx_WriteFailed("x.tif", IGC_WHERE), "Write failed on file: x.tif"},
        {new IgcTiffEx_ReadFailed("x.tif", IGC_WHERE), "Read failed on file: x.tif"},
        {new IgcTiffEx_NoPermission("x.tif", IGC_WHERE), "Permission denied for file: x.tif"},
        {new IgcTiffEx_Open("x.tif", IGC_WHERE), "Cannot open file: x.tif"},
        {new IgcTiffEx_Close(IGC_WHERE), "File could not be closed."},
        {new IgcTiffEx_RequiredTagMissing("Image width", IGC_WHERE), "Missing required TIFF tag: Image width"},
        {new IgcTiffEx_RangeError("Tile number", 7, IGC_WHERE), "Tile number range error (7)"},
        {new IgcTiffEx_RangeError("Strip byte count", -3, IGC_WHERE), "Strip byte count range error (-3)"},
        {new IgcTiffEx_NotTiled(IGC_WHERE), "TIFF image is not tiled."},
        {new IgcTiffEx_NotStrips(IGC_WHERE), "TIFF image is not strip-based."},
        {new IgcTiffEx_DecompressFailed("x.tif", IGC_WHERE), "Decompress failed on file: x.tif"},
        {new IgcTiffEx_OldErrorWrapper("IgcTiff (x): 100%", IGC_WHERE), "IgcTiff (x): 100%"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(c.text, c.e->what());
        // Each exception is handed over once, after its text has been compared.
        IgcAdopt(c.e);
    }
}

TEST(IgcTiffMessage, FamilyIsCaughtByItsBase)
{
    try {
        // A pointer is thrown, so the handler has to name a pointer type as well. The derived
        // pointer converts to IgcTiffException*, and that is what lets one handler take the whole
        // family.
        IgcThrow(new IgcTiffEx_BadTag(IGC_TIFF_WHERE("tif_tag")));
    } catch (IgcTiffException* e) {
        EXPECT_STREQ("tif_tag", e->where()->file());
        IgcAdopt(e);
        return;
    }
    // Reached just when nothing was thrown, because the handler returns.
    FAIL();
}

TEST(IgcTiffMessage, CauseIsOwned)
{
    // The permission error is passed in as the cause of the write error. Only the outer exception
    // is adopted at the end; adopting the cause as well would release it twice.
    auto* e = new IgcTiffEx_WriteFailed("p", IGC_WHERE, new IgcTiffEx_NoPermission("p", IGC_WHERE));
    ASSERT_TRUE(e->cause());
    EXPECT_STREQ("Permission denied for file: p", e->cause()->what());
    IgcAdopt(e);
}

TEST(IgcTiffMessage, OldStyleTextIsCutAt2047)
{
    std::string const longText(5000, 'x');
    IgcTiffOldText const t = IgcTiff_OldText("path", "%s", longText.c_str());
    // The limit covers the whole text, prefix included. "IgcTiff (path): " takes 16 characters, so
    // 2,031 of the 5,000 x remain.
    EXPECT_EQ(2047u, std::string(t.text).size());
    // rfind with position 0 can match just at the start, so 0 means that the text begins with this
    // prefix.
    EXPECT_EQ(0, std::string(t.text).rfind("IgcTiff (path): xxx", 0));
    try {
        // The format uses %ld and %lu, so the numbers are passed as long and unsigned long to
        // match.
        IgcTiff_ThrowOld(IGC_WHERE, "f.tif", "Col %ld out of range, max %lu", 300L, 300UL);
    } catch (IgcTiffEx_OldErrorWrapper* e) {
        EXPECT_EQ("IgcTiff (f.tif): Col 300 out of range, max 300", WhatOf(e));
    }
}

TEST(IgcTiffMessage, WarningAtLevelZeroMakesNoEvent)
{
    // The log is shared by the tests of the process. It is emptied first so that an older event
    // cannot be found here, and again at the end for the tests that follow.
    IgcLogEvent::Clear();
    IgcLogEvent::Level(0);
    IGC_TIFF_WARN("tif_dir", "readEntries", "TIFF Internal Error: MAX_TAGS limit (%d) exceeded", 99);
    std::ostringstream none;
    IgcLogEvent::Dump(none);
    EXPECT_EQ(std::string::npos, none.str().find("MAX_TAGS"));

    // The same warning is repeated at level 1. Without this half, the silence at level 0 could
    // also come from a warning that never reaches the log.
    IgcLogEvent::Level(1);
    IGC_TIFF_WARN("tif_dir", "readEntries", "TIFF Internal Error: MAX_TAGS limit (%d) exceeded", 99);
    std::ostringstream one;
    IgcLogEvent::Dump(one);
    EXPECT_NE(std::string::npos,
              one.str().find("IgcTiff (readEntries): TIFF Internal Error: MAX_TAGS limit (99) exceeded"))
        << one.str();
    IgcLogEvent::Clear();
}

}  // namespace
