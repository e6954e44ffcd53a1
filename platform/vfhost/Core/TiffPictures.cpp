// The picture import's TIFF branch: vfhost reads the header and the first
// directory itself, offers the picture to the plug-ins (28), serves the
// decoder that takes it row by row through its row code, and decodes
// uncompressed pictures when no plug-in claims one. libtiff is never linked.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Tiff.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"
#include "vfhost/Pictures.h"
#include "vfhost/ReplaceFile.h"

namespace vfhost {

namespace {

using Tags = std::map<uint16_t, std::vector<uint32_t>>;
using Bytes = std::span<const uint8_t>;

constexpr int64_t kMaxRasterBytes = int64_t(1) << 30;
// Decoded bytes reserved ahead per byte of a compressed file: more than a
// photograph's LZW gives; flatter pictures grow the raster as they decode.
constexpr uint64_t kDecodedPerFileByte = 8;

// The first directory's numeric tags in the header's byte order; false when
// the header or the directory does not fit the file.
bool ReadDirectory(Bytes f, Tags& tags) {
  if (f.size() < 8) return false;
  const bool big = f[0] == 'M';
  if (!((f[0] == 'I' && f[1] == 'I') || (f[0] == 'M' && f[1] == 'M'))) return false;
  auto u16 = [&](size_t at) { return big ? uint32_t(f[at] << 8 | f[at + 1]) : uint32_t(f[at + 1] << 8 | f[at]); };
  auto u32 = [&](size_t at) { return big ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at); };
  if (u16(2) != 42) return false;
  const uint64_t dir = u32(4);
  if (dir + 2 > f.size()) return false;
  const uint32_t n = u16(size_t(dir));
  if (dir + 2 + uint64_t(n) * 12 > f.size()) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const size_t e = size_t(dir + 2 + i * 12);
    const uint32_t type = u16(e + 2), count = u32(e + 4);
    const uint64_t size = type == 3 || type == 8 ? 2 : type == 4 || type == 9 ? 4 : type == 1 || type == 6 ? 1 : 0;
    if (!size || !count) continue;  // text and fractions say nothing of the geometry
    const uint64_t bytes = size * count;
    const uint64_t at = bytes <= 4 ? e + 8 : u32(e + 8);
    if (at + bytes > f.size()) return false;
    std::vector<uint32_t> values(count);
    for (uint32_t k = 0; k < count; ++k) {
      const size_t v = size_t(at + k * size);
      values[k] = size == 1 ? f[v] : size == 2 ? u16(v) : u32(v);
    }
    tags[uint16_t(u16(e))] = std::move(values);
  }
  return true;
}

uint32_t First(const Tags& tags, uint16_t tag, uint32_t otherwise) {
  auto it = tags.find(tag);
  return it == tags.end() ? otherwise : it->second[0];
}

// One import's state, reached by adtiff 1923 and the refill function.
struct TiffImport {
  const Bytes* file = nullptr;
  bool mapped = false;  // file is a read-only mapping whose read pages may be dropped
  const Tags* tags = nullptr;
  const PictureImportOptions* options = nullptr;
  std::vector<Handle> answers;  // handles 1923 handed out
  std::vector<uint8_t> buffer;
  uint64_t bufferFilePos = 0, stripBegin = 0, stripEnd = 0;
  uint8_t* readPos = nullptr;
  int32_t fileOffset = 0;
  int32_t refills = 0;

  // The buffer holds the file's bytes from bufferFilePos that lie between
  // the even offset before the strip and the strip's end; zeros elsewhere.
  void fill() {
    const uint64_t from = std::max(stripBegin & ~uint64_t(1), bufferFilePos);
    const uint64_t to = std::min<uint64_t>(stripEnd, bufferFilePos + buffer.size());
    std::fill(buffer.begin(), buffer.end(), 0);
    if (from < to) std::memcpy(buffer.data() + (from - bufferFilePos), file->data() + from, size_t(to - from));
  }
  // A mapped file's pages of the strip just read leave the process's memory
  // (they come back from the file if a strip shares them).
  void releaseStrip() {
    if (!mapped || stripEnd <= stripBegin) return;
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t from = (stripBegin + page - 1) / page * page, to = stripEnd / page * page;
    if (from < to) madvise(const_cast<uint8_t*>(file->data()) + from, size_t(to - from), MADV_DONTNEED);
  }
  bool startStrip(uint32_t offset, uint32_t count) {
    if (offset >= file->size()) return false;
    if (offset != stripBegin) releaseStrip();
    stripBegin = offset;
    stripEnd = std::min<uint64_t>(uint64_t(offset) + count, file->size());
    bufferFilePos = offset & ~uint32_t(1);
    fill();
    readPos = buffer.data() + (offset - bufferFilePos);
    fileOffset = int32_t(offset);
    return true;
  }
};

TiffImport* gImport = nullptr;

int16_t Refill() {
  TiffImport& t = *gImport;
  ++t.refills;
  if (t.options->refillErrorAt && t.refills == t.options->refillErrorAt) return t.options->refillError;
  if (t.bufferFilePos + t.buffer.size() >= t.stripEnd) return -39;  // past the strip's bytes
  t.bufferFilePos += t.buffer.size();
  t.fill();
  t.readPos = t.buffer.data();
  t.fileOffset = int32_t(t.fileOffset + int32_t(t.buffer.size()));
  return 0;
}

bool gWriteBig = false;  // the byte order WriteRasterTiff writes

void Put16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(gWriteBig ? v >> 8 : v));
  o.push_back(uint8_t(gWriteBig ? v : v >> 8));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, gWriteBig ? v >> 16 : v & 0xFFFF);
  Put16(o, gWriteBig ? v & 0xFFFF : v >> 16);
}

}  // namespace

TiffFile::TiffFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char head[4] = {};
  struct stat st;
  if (::pread(fd, head, 4, 0) == 4 &&
      (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0) && ::fstat(fd, &st) == 0 &&
      S_ISREG(st.st_mode)) {
    void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      ::madvise(p, size_t(st.st_size), MADV_SEQUENTIAL);
      data_ = static_cast<const uint8_t*>(p);
      size_ = size_t(st.st_size);
    }
  }
  ::close(fd);
}

TiffFile::~TiffFile() {
  if (data_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

bool TiffTag(int16_t tag, uint8_t* isHandle, ADWord* value) {
  if (!gImport) return false;
  auto it = gImport->tags->find(uint16_t(tag));
  if (it == gImport->tags->end()) return false;
  const std::vector<uint32_t>& v = it->second;
  if (tag == 338 || tag == 273 || tag == 279) {
    Handle h = NewHandle(Size(v.size() * 4));
    if (!h) return false;
    std::memcpy(*h, v.data(), v.size() * 4);
    gImport->answers.push_back(h);
    *isHandle = 1;
    *value = reinterpret_cast<ADWord>(h);
    return true;
  }
  uint32_t answer = v[0];
  // The host does not count extra samples among the samples per pixel.
  if (tag == 277 && gImport->tags->count(338))
    answer = v[0] - std::min<uint32_t>(v[0], uint32_t(gImport->tags->at(338).size()));
  *isHandle = 0;
  *value = answer;
  return true;
}

int16_t TiffByteOrder() {
  if (!gImport || gImport->file->size() < 2) return 0;
  const int16_t order = int16_t((*gImport->file)[0] << 8 | (*gImport->file)[1]);
  return order == 0x4949 || order == 0x4D4D ? order : 0;
}

namespace {

PictureImportResult ImportTiffBytes(int32_t boxRef, Bytes file, bool mapped, const PictureImportOptions& options) {
  PictureImportResult out;
  out.tiff = true;
  Box* box = model().box(boxRef);
  Tags tags;
  if (!box) return out;
  box->raster.clear();
  box->rasterRowBytes = 0;
  box->rasterTiffTags.clear();
  if (!ReadDirectory(file, tags) || !tags.count(256) || !tags.count(257)) {
    out.tiffErr = kTiffMalformed;
    return out;
  }
  if (options.bufferSize < 2 || options.bufferSize % 2) {
    out.tiffErr = -50;
    return out;
  }
  TiffImport import;
  import.file = &file;
  import.mapped = mapped;
  import.tags = &tags;
  import.options = &options;
  import.buffer.resize(size_t(options.bufferSize));
  gImport = &import;

  adtiffreadrec read{};
  const adtiffreadrec before = read;
  host().fire(ADCB_TIFFREAD, &read);
  out.readUntouched = std::memcmp(reinterpret_cast<const uint8_t*>(&read) + sizeof(ADCallbackHeader),
                                  reinterpret_cast<const uint8_t*>(&before) + sizeof(ADCallbackHeader),
                                  sizeof read - sizeof(ADCallbackHeader)) == 0;
  out.startResult = read.startresult;
  out.rowCode = read.rowcode;
  const bool claimed = read.rowcode != 0;

  // The geometry, in 64 bits; rows of the decoder are sized by its own rule
  // so that it never writes past the row buffer.
  const uint64_t width = First(tags, 256, 0), height = First(tags, 257, 0);
  const uint64_t spp = First(tags, 277, 1), bps = First(tags, 258, 1), planar = First(tags, 284, 1);
  const uint64_t extra = tags.count(338) ? tags.at(338).size() : 0;
  const uint64_t rps = std::min<uint64_t>(First(tags, 278, 0xFFFFFFFFu), height);
  const uint64_t planes = planar == 2 ? spp : 1;
  const uint64_t rowBytes = ((planar == 2 ? 1 : spp) * width * bps + 7) / 8;
  // The decoder's rule over the answers it is given (277 without the extra
  // samples), which may ask for more than the host's row.
  const uint64_t sppAnswer = spp - std::min(spp, extra);
  uint64_t decoderBits = 0, part = 0;
  // A plane's row holds one sample a pixel, as libtiff reads it.
  const bool decoderFits =
      planar == 2 ? !__builtin_mul_overflow(bps, width, &decoderBits)
      : First(tags, 262, 2) == 3
          ? !__builtin_mul_overflow(bps, width, &part) && !__builtin_mul_overflow(part, extra + 1, &decoderBits)
          : !__builtin_mul_overflow(sppAnswer + extra, width, &part) && !__builtin_mul_overflow(part, bps, &decoderBits);
  const uint64_t decoderRow = (decoderBits + 7) / 8;
  const uint64_t strips = rps ? (height + rps - 1) / rps : 0;
  const std::vector<uint32_t> none;
  const std::vector<uint32_t>& offsets = tags.count(273) ? tags.at(273) : none;
  const std::vector<uint32_t>& counts = tags.count(279) ? tags.at(279) : none;
  const bool geometry = width && height && rps && spp && bps && bps <= 64 && spp <= 0xFFFF && decoderFits &&
                        rowBytes <= uint64_t(kMaxRasterBytes) && height <= uint64_t(kMaxRasterBytes) &&
                        rowBytes * height <= uint64_t(kMaxRasterBytes) / planes &&
                        decoderRow <= uint64_t(kMaxRasterBytes) && offsets.size() >= strips * planes &&
                        counts.size() >= strips * planes;

  // The raster grows as its rows arrive: what the tags claim is only
  // reserved as far as the file's size can back it (a few hundred bytes of
  // a damaged file may claim a gigabyte).
  const uint64_t total = rowBytes * height * planes;
  std::vector<uint8_t> raster;
  if (claimed && read.startresult != 0) {
    out.tiffErr = read.startresult;
  } else if (!geometry) {
    out.tiffErr = kTiffMalformed;
  } else if (claimed) {
    raster.reserve(size_t(std::min<uint64_t>(total, uint64_t(file.size()) * kDecodedPerFileByte)));
    std::vector<uint8_t> row(size_t(std::max(rowBytes, decoderRow)));
    int64_t call = 0;
    for (uint64_t p = 0; p < planes && !out.tiffErr; ++p)
      for (uint64_t y = 0; y < height; ++y, ++call) {
        const uint64_t s = p * strips + y / rps;
        if ((y % rps == 0 || call == options.restartStripAtRow) && !import.startStrip(offsets[s], counts[s])) {
          out.tiffErr = kTiffMalformed;
          break;
        }
        std::fill(row.begin(), row.end(), 0);
        adtifflinerec line{};
        line.out = row.data();
        line.fileoffset = &import.fileOffset;
        line.readpos = &import.readPos;
        line.bufstart = import.buffer.data();
        line.buflen = int32_t(import.buffer.size());
        line.refill = &Refill;
        host().fire(read.rowcode, &line);
        out.rowResults.push_back(line.rowresult);
        out.rowOffsets.push_back(import.fileOffset);
        if (line.rowresult) {
          out.tiffErr = line.rowresult;
          break;
        }
        raster.insert(raster.end(), row.data(), row.data() + rowBytes);
      }
  } else if (First(tags, 259, 1) != 1) {
    out.tiffErr = kTiffCompressionRefused;
  } else {
    raster.reserve(size_t(std::min<uint64_t>(total, file.size())));
    for (uint64_t p = 0; p < planes && !out.tiffErr; ++p)
      for (uint64_t y = 0; y < height; ++y) {
        const uint64_t s = p * strips + y / rps;
        const uint64_t at = uint64_t(offsets[s]) + (y % rps) * rowBytes;
        if (at + rowBytes > std::min<uint64_t>(uint64_t(offsets[s]) + counts[s], file.size())) {
          out.tiffErr = kTiffMalformed;
          break;
        }
        raster.insert(raster.end(), file.data() + at, file.data() + at + rowBytes);
      }
  }
  out.rows = int32_t(out.rowResults.size());
  out.refills = import.refills;

  if (claimed) {
    read.finished = 1;
    host().fire(ADCB_TIFFREAD, &read);
    out.endRowCode = read.rowcode;
  }
  gImport = nullptr;
  for (Handle h : import.answers) DisposeHandle(h);

  if (!out.tiffErr) {
    box->raster = std::move(raster);
    box->rasterWidth = int32_t(width);
    box->rasterHeight = int32_t(height);
    box->rasterRowBytes = int64_t(rowBytes);
    box->rasterTiffTags = tags;
    box->rasterBigEndian = file[0] == 'M';
    box->picture = 1;
  }
  return out;
}

}  // namespace

PictureImportResult ImportTiff(int32_t box, const std::vector<uint8_t>& file, const PictureImportOptions& options) {
  return ImportTiffBytes(box, Bytes(file), false, options);
}

PictureImportResult ImportTiff(int32_t box, const TiffFile& file, const PictureImportOptions& options) {
  return ImportTiffBytes(box, file.bytes(), true, options);
}

int32_t WriteRasterRaw(int32_t boxRef, const std::string& path) {
  Box* box = model().box(boxRef);
  if (!box || !box->rasterRowBytes) return -50;
  return WriteReplacing(path, {Bytes(box->raster)});
}

int32_t WriteRasterTiff(int32_t boxRef, const std::string& path) {
  Box* box = model().box(boxRef);
  if (!box || !box->rasterRowBytes) return -50;
  const Tags& t = box->rasterTiffTags;
  const uint32_t height = uint32_t(box->rasterHeight);
  const uint64_t rowBytes = uint64_t(box->rasterRowBytes), planeBytes = rowBytes * height;
  const uint32_t planes = uint32_t(box->raster.size() / planeBytes);
  const uint32_t rps = std::min<uint32_t>(First(t, 278, height), height);
  const uint32_t strips = (height + rps - 1) / rps;
  // The geometry as read, the strips of the same rows, no compression.
  Tags w;
  for (uint16_t tag : {256, 257, 258, 262, 266, 274, 277, 284, 297, 320, 338, 339})
    if (t.count(tag)) w[tag] = t.at(tag);
  w[259] = {1};
  w[278] = {rps};
  w[273] = std::vector<uint32_t>(size_t(planes) * strips);
  std::vector<uint32_t>& counts = w[279];
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t s = 0; s < strips; ++s) counts.push_back(uint32_t(std::min(rps, height - s * rps) * rowBytes));
  gWriteBig = box->rasterBigEndian;
  std::vector<uint8_t> o = {uint8_t(gWriteBig ? 'M' : 'I'), uint8_t(gWriteBig ? 'M' : 'I')};
  Put16(o, 42);
  Put32(o, 8);
  std::vector<uint8_t> extra;  // values beyond 4 bytes, after the directory
  const uint32_t dataAt = uint32_t(8 + 2 + w.size() * 12 + 4);
  auto valueAt = [&](uint32_t bytes) {
    const uint32_t at = dataAt + uint32_t(extra.size());
    extra.resize(extra.size() + bytes + (bytes & 1));
    return at;
  };
  Put16(o, uint32_t(w.size()));
  size_t stripOffsetsField = 0;
  for (auto& [tag, values] : w) {
    const bool longs = tag == 256 || tag == 257 || tag == 273 || tag == 278 || tag == 279;
    const uint32_t size = longs ? 4 : 2, bytes = size * uint32_t(values.size());
    Put16(o, tag);
    Put16(o, longs ? 4 : 3);
    Put32(o, uint32_t(values.size()));
    if (tag == 273) stripOffsetsField = o.size();
    if (bytes <= 4) {
      std::vector<uint8_t> inline4;
      for (uint32_t v : values) longs ? Put32(inline4, v) : Put16(inline4, v);
      inline4.resize(4, 0);
      o.insert(o.end(), inline4.begin(), inline4.end());
    } else {
      const uint32_t at = valueAt(bytes);
      Put32(o, at);
      std::vector<uint8_t> v;
      for (uint32_t x : values) longs ? Put32(v, x) : Put16(v, x);
      std::memcpy(extra.data() + (at - dataAt), v.data(), v.size());
    }
  }
  Put32(o, 0);
  o.insert(o.end(), extra.begin(), extra.end());
  // The strip offsets now that the pixels' place is known.
  std::vector<uint8_t> offsetsBytes;
  uint64_t next = o.size();
  for (uint32_t c : counts) {
    Put32(offsetsBytes, uint32_t(next));
    next += c;
  }
  const size_t f = stripOffsetsField;  // the value field of 273
  uint32_t at = uint32_t(f);
  if (counts.size() > 1)
    at = gWriteBig ? uint32_t(o[f]) << 24 | o[f + 1] << 16 | o[f + 2] << 8 | o[f + 3]
                   : uint32_t(o[f + 3]) << 24 | o[f + 2] << 16 | o[f + 1] << 8 | o[f];
  std::memcpy(o.data() + at, offsetsBytes.data(), offsetsBytes.size());
  // The header, then the rows straight from the raster.
  return WriteReplacing(path, {Bytes(o), Bytes(box->raster)});
}

}  // namespace vfhost
