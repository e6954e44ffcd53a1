/*
 * Imports a picture file into a box, either directly for TIFF or by leading plug-ins through a
 * fixed series of calls, and writes an imported raster out as PPM. Plug-ins are first asked
 * whether they take the file; then come the start call, one call per line, the end call, the
 * bounding box and the colours. The tags gathered during the start call give the raster its size.
 * The open file travels in a handle that has to last until the bounding box is known.
 */
#include "vfhost/Pictures.h"

#include <cstdio>
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Picture.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace vfhost {

namespace {

constexpr int16_t kNoLine = 69;

// Gives the first match, or 0 if the tag is absent, which makes for an empty raster.
int32_t TagValue(const std::vector<std::pair<int16_t, int32_t>>& tags, int16_t tag) {
  for (auto& t : tags)
    if (t.first == tag) return t.second;
  return 0;
}

// The HFS path of a specification, folders walked up to the volume.
std::string HfsPath(const FSSpec& spec) {
  std::string path(cl::PView(spec.name));
  // The catalogue call gives each folder's name and parent, so the path grows from the right: pic,
  // Art:pic, Disk:Art:pic. A failed call yields an empty string, never part of a path.
  for (int32_t dir = spec.parID; dir != fsRtParID;) {
    CInfoPBRec pb{};
    Str255 folder;
    pb.dirInfo.ioNamePtr = folder;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = dir;
    if (PBGetCatInfoSync(&pb)) return {};
    path = std::string(cl::PView(folder)) + ":" + path;
    dir = pb.dirInfo.ioDrParID;
  }
  return path;
}

}  // namespace

PictureImportResult ImportPicture(int32_t boxRef, const std::string& path, const PictureImportOptions& options,
                                  int extraLines) {
  PictureImportResult out;
  Box* box = model().box(boxRef);
  FSSpec spec;
  if (!box || cl::SpecFromPosix(path, &spec) != noErr) return out;
  FInfo finder{};
  FSpGetFInfo(&spec, &finder);
  // TIFF is the host's own picture format: its branch asks no plug-in
  // whether it takes the file.
  if (const TiffFile tiff(path); tiff.isTiff()) {
    box->pictureFile = HfsPath(spec);
    box->pictureFileType = 0x54494646;  // 'TIFF'
    return ImportTiff(boxRef, tiff, options);
  }

  checkfiletyperec check{};
  check.header.code = ADCB_CHECKFILETYPE;
  check.filetype = finder.fdType;
  check.checktype = options.type;
  std::memcpy(check.filename, spec.name, size_t(spec.name[0]) + 1);
  check.vrefnum = spec.vRefNum;
  check.dirid = spec.parID;
  for (auto& p : host().plugins()) {
    // Reset for each plug-in, so that one's yes is not read as the next one's. The loop goes on
    // after a yes and asks them all.
    check.istype = 0;
    host().fire(ADCB_CHECKFILETYPE, &check, Fire::All, p.get());
    if (check.istype == 1) out.taken = true;
  }
  if (!out.taken) return out;

  box->pictureFile = HfsPath(spec);
  box->pictureFileType = options.type;
  int16_t ref = 0;
  if (FSpOpenDF(&spec, fsRdPerm, &ref) != noErr) return out;
  Handle xio = model().xioFile(spec);
  // The file's reference number goes into the first two bytes of the block, where the end of this
  // function looks for it.
  if (xio) std::memcpy(*xio, &ref, sizeof ref);

  // Cleared so that the tags read after the call below belong to this picture.
  model().tiffTags.clear();
  bitmapimportrec rec{};
  rec.header.code = ADCB_INITBITMAPIMPORT;
  rec.filetype = options.type;
  rec.box = boxRef;
  rec.refnum = ref;
  rec.quiet = options.quiet;
  rec.xiofile = xio;
  out.initResult = host().fire(ADCB_INITBITMAPIMPORT, &rec);
  out.err = rec.err;
  out.lineCode = rec.getlinecode;
  out.tags = model().tiffTags;
  if (rec.err == 0 && rec.getlinecode) {
    // 256 and 257 are the TIFF tags for width and height. A 10 by 4 picture takes 160 bytes, 40 a
    // line.
    const int32_t width = TagValue(out.tags, 256), height = TagValue(out.tags, 257);
    std::vector<uint8_t> raster(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4);
    std::vector<uint8_t> line(size_t(width > 0 ? width : 0) * 4);
    for (int32_t y = 0; y < height + extraLines; ++y) {
      bitmapgetlinerec get{};
      get.header.code = rec.getlinecode;
      get.line = line.data();
      host().fire(rec.getlinecode, &get);
      out.lastLineErr = get.err;
      // kNoLine ends the rows before this one is counted; other errors are recorded and the loop
      // goes on.
      if (get.err == kNoLine) break;
      // Rows asked for beyond the height are counted but have no place in the raster.
      if (y < height) std::memcpy(raster.data() + size_t(y) * line.size(), line.data(), line.size());
      ++out.rows;
    }
    box->raster = std::move(raster);
    box->rasterWidth = width;
    box->rasterHeight = height;
    box->picture = 1;
  }
  // The end call goes out even if the start call failed, with a copy of the record as the plug-ins
  // left it.
  bitmapimportrec end = rec;
  end.header.code = ADCB_DEINITBITMAPIMPORT;
  host().fire(ADCB_DEINITBITMAPIMPORT, &end);

  fixedrect bounds{};
  ADPictureSetBoundingBoxRec bb{};
  bb.header.code = ADCB_PICTURESETBOUNDINGBOX;
  bb.xiofile = xio;
  bb.rect = &bounds;
  host().fire(ADCB_PICTURESETBOUNDINGBOX, &bb);
  // The order is top, left, bottom, right; all stay 0 if no plug-in fills them in.
  out.bounds[0] = box->bounds[0] = bounds.top;
  out.bounds[1] = box->bounds[1] = bounds.left;
  out.bounds[2] = box->bounds[2] = bounds.bottom;
  out.bounds[3] = box->bounds[3] = bounds.right;

  adImportPictColorsRec colors{};
  colors.header.code = ADCB_IMPORTPICTCOLORS;
  colors.box = boxRef;
  host().fire(ADCB_IMPORTPICTCOLORS, &colors);

  if (xio) {
    int16_t open = 0;
    std::memcpy(&open, *xio, sizeof open);
    // The number is read back from the block, not from ref: a 0 put there meanwhile means there is
    // nothing left to close.
    if (open) FSClose(open);
    model().disposeXioFile(xio);
  }
  return out;
}

bool WriteRasterPPM(int32_t boxRef, const std::string& path) {
  Box* box = model().box(boxRef);
  // The loop below takes rows to be packed at four bytes a pixel, so a raster with its own row
  // length is refused.
  if (!box || box->raster.empty() || box->rasterRowBytes) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", int(box->rasterWidth), int(box->rasterHeight));
  // PPM has three bytes a pixel, so the fourth is left out.
  for (size_t i = 0; i + 3 < box->raster.size(); i += 4) std::fwrite(&box->raster[i], 1, 3, f);
  // Buffered bytes may only be written on closing, so its result decides success.
  return std::fclose(f) == 0;
}

}  // namespace vfhost
