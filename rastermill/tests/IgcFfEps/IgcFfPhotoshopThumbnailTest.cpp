// The resource writer's thumbnail: compressed by the JPEG writer, found by
// the resource reader, decoded by djpeg.

#include "../IgcFf/IgcFfFormatKit.h"

#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "IgcFf/IgcFfPhotoshopResourceReader.h"
#include "IgcFf/IgcFfPhotoshopResourceWriter.h"
#include "Irs/IrsCreate.h"

using IgcFfTestKit::ReadAll;
using IgcFfTestKit::Tool;
using IgcFfTestKit::WriteAll;

// Takes a small grey raster through two writers: one without a buffer gives the size, and a second
// with the same settings fills a buffer of that size. The reader then finds the thumbnail's
// offset, and the bytes from there go to djpeg as a file of their own.
class PhotoshopThumbnail : public IgcFfScratch {};

TEST_F(PhotoshopThumbnail, WrittenFoundAndDecoded)
{
    // A grey raster: the writer makes RGB of it.
    std::vector<uint8_t> grey(size_t(37 * 21));
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = uint8_t(i * 3);
    IrsRas const ras = IgcFfFormatKit::Raster(IrsPixelType(Irs::BW), IgcRect(IgcXY(5, 2), IgcXY(42, 23)), grey);

    IgcFfMemoryPhotoshopResourceWriter probe(nullptr);
    probe.dpi = IgcFXY(72, 72);
    probe.thumbnail(ras);
    ASSERT_FALSE(probe.thumbnailJpeg.isNull());
    int const size = probe.sizeofResources();
    IgcBufSpec spec(size, 8);
    IgcSmartPointer<IgcBufBase> buf(new (spec) IgcBufBase(spec));
    // The dpi and thumbnail have to match the probe's, since the buffer is exactly as large as the
    // probe said.
    IgcFfMemoryPhotoshopResourceWriter w(buf);
    w.dpi = IgcFXY(72, 72);
    w.thumbnail(ras);
    EXPECT_EQ(size, w.writeResources());

    IgcFfMemoryPhotoshopResourceReader r(buf);
    int const at = r.offsetToThumbnail();
    ASSERT_GT(at, 0);
    EXPECT_EQ(IgcFXY(72, 72), r.dpi());
    std::string const all(reinterpret_cast<char const*>(buf->bufConst()), size_t(size));
    std::string const jpeg = all.substr(size_t(at), size_t(w.thumbnailJpeg->count()));
    WriteAll(dir_ + "/t.jpg", jpeg);
    Tool("/usr/bin/djpeg", "-outfile " + dir_ + "/t.ppm " + dir_ + "/t.jpg");
    // The P6 header stands for colour (grey would give P5), and the size is the rectangle's: 42 -
    // 5 = 37 by 23 - 2 = 21.
    EXPECT_EQ(0u, ReadAll(dir_ + "/t.ppm").find("P6\n37 21\n255\n"));
}
