#pragma once
// The layout of the EPS and DCS files the engine reads and writes, in one
// place: the binary header, the comment keywords, the %ImageData line, the
// data encodings, the DCS plate comments and the hex digit tables. Readers
// compare only the beginnings of lines, so each keyword is the exact prefix
// to compare; the forms written carry their trailing blank.

#include "Igc/IgcNumeric.h"

#include <array>
#include <cstdint>
#include <string>

// ---- The binary header: 30 bytes, its integers little-endian in the file.
//
// The record is never written or read as a whole (its memory has padding
// and the host's order): pack/unpack move each field's bytes as they lie in
// memory, and swap converts the numeric fields between file and host order
// (nothing on a little-endian host). decode and encode do both.
struct IgcFfEpsHeader {
    static constexpr int Size = 30;
    static constexpr unsigned char Magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    // Where the writer puts the PostScript, and its "no checksum" value.
    static constexpr uint32_t PsOffsetWritten = 30;
    static constexpr uint16_t NoChecksum = 0xFFFF;

    unsigned char magic[4] = {Magic[0], Magic[1], Magic[2], Magic[3]};
    uint32_t psOffset = 0;
    uint32_t psLength = 0;
    uint32_t wmfOffset = 0;
    uint32_t wmfLength = 0;
    uint32_t tiffOffset = 0;
    uint32_t tiffLength = 0;
    uint16_t checksum = NoChecksum;

    // The magic, compared byte for byte.
    bool hasMagic() const noexcept;
    static bool HasMagic(unsigned char const* bytes) noexcept;
    // A TIFF preview exactly when its offset and length are both non-zero.
    bool hasTiffPreview() const noexcept { return tiffOffset != 0 && tiffLength != 0; }

    // Little-endian file order <-> host order of every field but the magic.
    void swap() noexcept;
    void pack(unsigned char* out) const noexcept;             // Size bytes
    static IgcFfEpsHeader Unpack(unsigned char const* in) noexcept;
    // The file's bytes of a header in host order, and back.
    void encode(unsigned char* out) const noexcept;
    static IgcFfEpsHeader Decode(unsigned char const* in) noexcept;
};

// ---- Text lines.
namespace IgcFfEpsLayout {

// Readers never take more of one line at a time; callers pass a buffer of
// LineMax characters plus a terminator.
inline constexpr int LineMax = 256;

// Comments as compared at the start of a line.
inline constexpr char PsAdobe[] = "%!PS-Adobe-";  // the first 11 bytes of a text EPS
inline constexpr char BoundingBox[] = "%%BoundingBox:";
inline constexpr char HiResBoundingBox[] = "%%HiResBoundingBox:";
inline constexpr char Creator[] = "%%Creator:";
inline constexpr char CreationDate[] = "%%CreationDate:";
inline constexpr char Title[] = "%%Title:";
inline constexpr char PlateFile[] = "%%PlateFile:";
inline constexpr char EndComments[] = "%%EndComments";
inline constexpr char BeginProlog[] = "%%BeginProlog";
inline constexpr char EndProlog[] = "%%EndProlog";
inline constexpr char BeginSetup[] = "%%BeginSetup";
inline constexpr char EndSetup[] = "%%EndSetup";
inline constexpr char ImageData[] = "%ImageData";
inline constexpr char BeginPhotoshop[] = "%BeginPhotoshop:";
inline constexpr char EndPhotoshop[] = "%EndPhotoshop";
inline constexpr char BeginIccProfile[] = "%%BeginICCProfile: (Photoshop Profile) ";
inline constexpr char EndIccProfile[] = "%%EndICCProfile";
inline constexpr char BeginBinary[] = "%%BeginBinary";
inline constexpr char EndBinary[] = "%%EndBinary";
inline constexpr char LanguageLevel2[] = "%%LanguageLevel: 2";
inline constexpr char ProcessColorsCmyk[] = "%%DocumentProcessColors: Cyan Magenta Yellow Black";
inline constexpr char ProcessColorsBlack[] = "%%DocumentProcessColors: Black";

// Forms as written, each followed by its value.
inline constexpr char FirstLineWritten[] = "%!PS-Adobe-3.0 EPSF-3.0";
inline constexpr char CreatorWritten[] = "%%Creator: ";
inline constexpr char CreationDateWritten[] = "%%CreationDate: ";
inline constexpr char TitleWritten[] = "%%Title: ";
inline constexpr char BoundingBoxWritten[] = "%%BoundingBox: ";
inline constexpr char HiResBoundingBoxWritten[] = "%%HiResBoundingBox: ";
inline constexpr char ImageDataWritten[] = "%ImageData: ";
inline constexpr char BeginPhotoshopWritten[] = "%BeginPhotoshop: ";
inline constexpr char BeginBinaryWritten[] = "%%BeginBinary: ";
inline constexpr char IccProfileCountWritten[] = "-1 Hex";
inline constexpr char StartStringWritten[] = "beginimage";
// The lines after the data, each preceded by a line end, the last followed
// by one.
inline constexpr char const* TrailerLines[] = {"%%EndBinary", "end", "restore", "showpage", "%%Trailer", "%%EOF"};

// Hex text: digits per line of the resource block ('%' first, upper case)
// and of the ICC profile block ("% " first, lower case), and of hex data.
inline constexpr int ResourceDigitsPerLine = 64;
inline constexpr int IccDigitsPerLine = 64;
inline constexpr int HexDataDigitsPerLine = 64;
// A profile text is hex when its first 'H' lies within this many characters
// and begins "Hex".
inline constexpr int IccHexWordWithin = 32;

// Whether the terminated line begins with the keyword.
template <size_t N>
bool Begins(char const* line, char const (&keyword)[N]) noexcept
{
    for (size_t i = 0; i + 1 < N; ++i)
        if (line[i] != keyword[i])
            return false;
    return true;
}
template <size_t N>
constexpr int Length(char const (&)[N]) noexcept
{
    return int(N - 1);
}

// The line's first non-blank character after the keyword (a comment's value).
char const* ValueAfter(char const* line, int keywordLength) noexcept;
// Whether the line holds only blanks and tabs, or is a comment: its first
// character other than blanks and tabs is '%'. Anything else is PostScript
// code.
bool IsBlank(char const* line) noexcept;
bool IsCommentOrBlank(char const* line) noexcept;

// The byte count after the first word of a "%%BeginBinary:" line; false when
// there is none.
bool ParseBeginBinary(char const* line, long long& count) noexcept;

}  // namespace IgcFfEpsLayout

// ---- The %ImageData line.
struct IgcFfEpsImageData {
    // Colour models and encodings, as their numbers.
    enum Mode { Grey = 1, Lab = 2, Rgb = 3, Cmyk = 4 };
    enum Encoding { Binary = 1, Hex = 2, Jpeg75 = 3, Jpeg85 = 4, Jpeg95 = 5, Jpeg100 = 6 };
    static constexpr bool IsJpeg(int encoding) noexcept { return encoding >= Jpeg75 && encoding <= Jpeg100; }
    // Block 1 is interleaved by pixel; any other value planar by row.
    static constexpr int Interleaved = 1;

    int width = 0;
    int height = 0;
    int depth = 8;
    int mode = Rgb;
    int pad = 0;
    int block = Interleaved;
    int encoding = Hex;
    // The text between the first two double quotes.
    std::string startString = IgcFfEpsLayout::StartStringWritten;

    // 1 for grey, 3 for RGB and Lab, 4 for CMYK; 0 for any other mode.
    int channels() const noexcept;
    // A grey image is interleaved whatever its block value.
    bool planar() const noexcept { return block != Interleaved && channels() > 1; }
    // width * (channels + pad), in 64 bits.
    int64_t rowBytes() const noexcept;

    // Parses a line: a first word, seven decimal integers separated by white
    // space and the start string in double quotes. False when any of it is
    // missing or a number does not fit an int; the values are not checked
    // against what a reader accepts.
    static bool Parse(char const* line, IgcFfEpsImageData& out) noexcept;
    // Only the first word and the seven numbers; *rest (when given) is set to
    // what follows them.
    static bool ParseNumbers(char const* line, IgcFfEpsImageData& out, char const** rest = nullptr) noexcept;
    // "%ImageData: " with the seven numbers, a blank and the quoted start
    // string (no line end).
    std::string format() const;
};

// ---- DCS plates, in the order cyan, magenta, yellow, black.
namespace IgcFfEpsDcs {

enum Plate { Cyan = 0, Magenta = 1, Yellow = 2, Black = 3 };
inline constexpr int PlateCount = 4;

// "%%CyanPlate:" ... as compared, "%%CyanPlate: " ... as written.
inline constexpr char const* PlateComment[PlateCount] = {"%%CyanPlate:", "%%MagentaPlate:", "%%YellowPlate:",
                                                         "%%BlackPlate:"};
inline constexpr char const* PlateCommentWritten[PlateCount] = {"%%CyanPlate: ", "%%MagentaPlate: ",
                                                                "%%YellowPlate: ", "%%BlackPlate: "};
// The plate file names' suffixes.
inline constexpr char const* Suffix[PlateCount] = {".c", ".m", ".y", ".k"};
// The first word of a "%%PlateFile:" line's value.
inline constexpr char const* PlateFileName[PlateCount] = {"(Cyan)", "(Magenta)", "(Yellow)", "(Black)"};

// The plate whose "%%CyanPlate:"-form comment begins the line, or -1.
int PlateOfComment(char const* line) noexcept;

// A "%%PlateFile:" line: the plate, "EPS", then "Local" and a file name, or
// '#' with a decimal byte offset (and a length, not used).
struct PlateFile {
    int plate = -1;
    bool local = false;
    std::string name;     // when local
    long long offset = 0; // when not
};
// False for a line that is not a "%%PlateFile:" line or whose words do not
// fit the form (such lines are ignored).
bool ParsePlateFile(char const* line, PlateFile& out);

}  // namespace IgcFfEpsDcs

// ---- Hex digits. An encoder writes charTable1[b] then charTable2[b]; a
// decoder forms IgcHex::intTable1_[c1] | IgcHex::intTable2_[c2], a non-digit
// counting 0. The decoding tables are IgcHex's, filled by initIntTable_
// during static initialisation of the EPS code (and again, harmlessly, by
// any IgcHex made earlier).
namespace IgcFfEpsLayout {
// The upper-case digit of each byte's bits from `shift` up (4: high, 0: low).
constexpr std::array<char, 256> MakeCharTable_(int shift) noexcept
{
    std::array<char, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = "0123456789ABCDEF"[(b >> shift) & 15];
    return t;
}
}  // namespace IgcFfEpsLayout

class IgcFfEpsHexConverter {
public:
    static constexpr std::array<char, 256> charTable1 = IgcFfEpsLayout::MakeCharTable_(4);
    static constexpr std::array<char, 256> charTable2 = IgcFfEpsLayout::MakeCharTable_(0);

    static void initIntTable_() noexcept;

    static unsigned char Byte(char hi, char lo) noexcept { return IgcHex::Byte(hi, lo); }
};
