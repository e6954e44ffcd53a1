#pragma once
// Reading EPS files and DCS sets. IgcFfEpsReader_ parses one EPS (a file of
// its own, a plate file, or a plate inside its main file from a start
// offset) in its constructor and then hands out its strips: binary or hex
// data, or JPEG data in ASCII85 text. IgcFfEpsReader presents a single
// file or a whole DCS set as one image.

#include "Igc/IgcBag.h"
#include "Igc/IgcString.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcFf/IgcFfEpsFileReader.h"
#include "IgcFf/IgcFfPhotoshopResourceReader.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcMath/IgcPath.h"
#include "Irs/IrsRas.h"
#include "JpegFile/IgcFfJpegDecompressor.h"
#include "Jpeg/IgcJpeg.h"

class IgcFfEpsReader_ {
public:
    static constexpr int PlateCount = 4;

    IgcFfEpsReader_(IgcSmartPointer<IgcFileRaw> const& file, int start, int windowSize);
    IgcFfEpsReader_(IgcFfEpsReader_ const& other);
    IgcFfEpsReader_& operator=(IgcFfEpsReader_ const&) = delete;
    ~IgcFfEpsReader_();

    void uninit();
    int readHeader(IgcFfEpsHeader& header);

    // The next strip from the top; the empty raster once every row is out.
    IrsRas readStripRas(IgcSmartPointer<IgcAllocator> allocator);
    // BW, RGB or CMYK by mode; the empty type for any other.
    IrsPixelType filePixelType() const;

    IgcSmartPointer<IgcBag> props;
    IgcJpegDecompress* cinfo = nullptr;
    jpeg_error_mgr* jerr = nullptr;
    IgcFfJpegDecompressor__ jpegMisc;
    IgcSmartPointer<IgcFfEpsFileReader__> lineReader;
    int stripRows = 64;
    int width = 0, height = 0, depth = 0, mode = 0, padChannels = 0, blockSize = 0;
    int encoding = 1;
    double boundingBox[4] = {0, 0, 0, 0};
    double dpi[2] = {0, 0};
    int dataStart = 0;
    int rowsRead = 0;
    int dataPos = 0;
    int rowBytes = 0;
    int channels = 0;
    IgcPath clipPath;
    IgcPath embeddedPaths[IgcFfPhotoshopResourceReader::EmbeddedPathMax];
    IrsPixelType pixelType;
    IgcSmartPointer<IgcFileRaw> file;
    char* plateNames[PlateCount] = {nullptr, nullptr, nullptr, nullptr};
    int plateOffsets[PlateCount] = {0, 0, 0, 0};
    int start = 0;
    bool hasTiffPreview = false;
    IgcString creator;
    IgcSmartPointer<IgcBufBase> iccProfile;

    // The parse steps.
    static bool executableCode(char const* line) noexcept;
    static char const* sepFileName(char const* line, char const* keyword) noexcept;
    void checkSepNames(char const* line);
    void getDataFormat(char const* line, char* startString);
    void getBoundingBox(char const* line);
    void readResources(unsigned pos);
    void readColorProfile(unsigned pos);

    void readBinaryInterleavedNoPadStrip(unsigned char* pixels, int rows);
    void readBinaryInterleavedPadStrip(unsigned char* pixels, int rows);
    void readBinaryPlanarStrip(unsigned char* pixels, int rows);
    void readHexStrip(unsigned char* pixels, int rows, bool interleaved);
    IrsRas readJpegStripRas(IgcSmartPointer<IgcAllocator> allocator);

private:
    void parse_(int windowSize);
    void findDataStart_(unsigned pos, char const* startString);
    void openJpeg_();
    void setPlate_(int plate, char const* name);
    // rows stored rows of the file at dataPos, checked against the file.
    std::vector<unsigned char> readStored_(int rows);
    char const* id_() const;
};

class IgcFfEpsReader : public IgcFfEps {
public:
    IgcFfEpsReader(IgcSmartPointer<IgcFileRaw> const& file, IgcSmartPointer<IgcBag> const& options, int windowSize);
    IgcFfEpsReader(IgcFfEpsReader const& other);
    ~IgcFfEpsReader() override;

    int stripSize() const;
    void stripSize(int rows);
    bool hasScale(double s) const noexcept { return s == 1.0; }
    bool hasScale(IgcPow2 p) const noexcept { return p.n() == 0; }
    IrsRas readStripRas(IgcSmartPointer<IgcAllocator> allocator);

    // The main file and its plates move together, never over an existing
    // file; a plate that cannot move sends the set back and raises.
    void rename(IgcFilePath const& newPath);
    // Removes every file of the set; one that stays is deleted when its
    // last user drops it, and the first failure is raised.
    void deleteFile();
    void close();

    double xLowerLeft() const { return main_->boundingBox[0]; }
    double yLowerLeft() const { return main_->boundingBox[1]; }
    bool isDcs() const noexcept { return dcs_; }

    // The plate parser of plate 0 to 3 (cyan to black); null when absent.
    IgcFfEpsReader_ const* plate(int i) const noexcept { return plates_[i]; }

private:
    void destroy_() noexcept;

    bool dcs_ = false;
    IgcFfEpsReader_* main_ = nullptr;
    IgcFfEpsReader_* plates_[IgcFfEpsReader_::PlateCount] = {nullptr, nullptr, nullptr, nullptr};
};
