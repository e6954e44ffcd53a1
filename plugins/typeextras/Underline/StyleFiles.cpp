// Style files: all sets of a project written to a file, and a file's styles
// merged into the sets, asking when a style of the same name differs.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "typeextras/Typeextras.h"

namespace {

constexpr OSType kFileType = 0x564C6F5A, kCreator = 0x464C4E33, kOlderType = 0x566C4F00;  // 'VLoZ' 'FLN3'
// An entry is the 52 bytes that WriteSet lays down (20 of rule, 32 of name) followed by a 64-byte
// colour name, 116 in all.
constexpr Size kHeader = 8, kEntry = 116;

void Put16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}
// Bytes are widened to unsigned before the shift, so a top byte of 0x80 or more is well defined,
// and p needs no alignment. 00 00 80 00 reads as 32768 big-endian and as 0x00800000 little-endian.
int32_t Get32(const uint8_t* p, bool little) {
  return little ? int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                : int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}
int16_t Get16(const uint8_t* p, bool little) {
  return little ? int16_t(uint16_t(p[0] | p[1] << 8)) : int16_t(uint16_t(p[0] << 8 | p[1]));
}

// A name field as a length-byte string of at most `limit` characters: zero
// terminated in the little-endian form, length-prefixed otherwise.
void NameOf(const uint8_t* field, size_t size, bool little, size_t limit, unsigned char* out) {
  size_t n;
  const uint8_t* from;
  if (little) {
    n = 0;
    while (n < size && field[n]) ++n;
    from = field;
  } else {
    // A length byte larger than the field is cut to the bytes that follow it: 200 in a 32-byte
    // field gives 31.
    n = std::min<size_t>(field[0], size - 1);
    from = field + 1;
  }
  // `out` must have room for limit + 1 bytes. An unterminated 32-byte little-endian field counts
  // 32 above and is cut to 31 here.
  n = std::min(n, limit);
  std::memmove(out + 1, from, n);
  out[0] = uint8_t(n);
}

void PostColorReplaced(const unsigned char* missing, int16_t replacement) {
  unsigned char name[64];
  // Leaves a valid empty string should the lookup write nothing.
  name[0] = 0;
  ad::adcolor_369(ad::adcolor_343(), replacement, 0, 64, name);
  ad::aderror_627(gColorReplacedErr, 1);
  ad::aderror_626(1000, 0, 0, missing, name);
}

int16_t Fail(int16_t code) {
  ad::aderror_627(code, 1);
  return code;
}

// Runs the file dialog with the host's resource file current.
int32_t NewDialog() {
  int16_t hostFile = -1;
  ad::adspell_1689(&hostFile);
  const int16_t previous = CurResFile();
  if (hostFile > 0) UseResFile(hostFile);
  int32_t ref = 0;
  ad::adfile_4984(&ref);
  UseResFile(previous);
  return ref;
}

// One incoming style against the sets: added, equal to a set or resolved in
// the conflict dialog. The id standing for it afterwards (-1 skipped), and
// the name lookup's status.
int32_t Merge(Handle sets, const ulstylerec& in, int16_t* status) {
  ulstylerec existing{};
  // ulstyle_getsetbyname trims the name in place, so it works on a copy of the const input. The
  // trimmed name is also the one stored.
  ulstylerec incoming = in;
  *status = ulstyle_getsetbyname(sets, incoming.name, &existing);
  int32_t id = -1;
  // The status of ulstyle_addset replaces the not-found 2, so a new name is no error to the
  // caller. If adding fails, id keeps its -1.
  if (*status != 0) {
    *status = ulstyle_addset(sets, &incoming, &id);
    return id;
  }
  // Ids take no part in the comparison: a style with an equal rule adds nothing and simply maps to
  // the id of the set already there.
  if (!stylesdiffer(&incoming.rule, &existing.rule)) return existing.rule.id;
  ulineconflictrec c{};
  c.incoming = incoming;
  c.existing = existing;
  c.sets = sets;
  c.flag = 1;
  int32_t result = 1;
  // The dialog gets the record by address and leaves its choice in c.answer.
  ad::adfdcore_2082(basecbcode + 4, ADWord(&c), &result);
  switch (c.answer) {
    case 2:
      // Adds the style as the record holds it after the dialog, not the local copy made before it.
      ulstyle_addset(sets, &c.incoming, &id);
      return id;
    case 3:
      return existing.rule.id;
    case 4: {
      ulstylerec replaced = c.incoming;
      // ulstyle_editsetbyid overwrites the whole set, id included, so the existing id has to be
      // put into the replacement first. Otherwise the set would take on the file's id.
      replaced.rule.id = existing.rule.id;
      ulstyle_editsetbyid(sets, existing.rule.id, &replaced);
      return existing.rule.id;
    }
    default:
      return -1;
  }
}

Fixed Limit(Fixed v, Fixed low, Fixed high) { return std::clamp(v, low, high); }

constexpr Fixed kMaxLength = 864 << 16;
// Four 4-byte values and a 2-byte unit make 18 bytes; a 64-byte colour name follows at 18 and a
// 32-byte style name at 82.
constexpr Size kOldRecord = 114;
constexpr int16_t kOldStyles = 26000, kOldCount = 26001;

}  // namespace

// Decodes big-endian records, brings their values into range, resolves colours by name and hands
// each style to Merge. If a map is given, it ends up holding one 4-byte id in native byte order
// per old index.
int16_t convertoldstripestyles(Handle sets, Handle records, int32_t oldCount, Handle map) {
  if (!sets || !*sets || !records || !*records) return 3;
  if (map) {
    SetHandleSize(map, Size(std::max(oldCount, 0)) * 4);
    if (const OSErr e = MemError()) return e;
    // Filling with 0xFF makes every entry -1, the value Merge gives for a skipped style, so an
    // index without a record reads the same way.
    for (int32_t i = 0; i < oldCount; ++i) std::memset(*map + 4 * i, 0xFF, 4);
  }
  Handle colours = ad::adcolor_343();
  int16_t status = 0;
  // The division drops a partial record at the end: 230 bytes give two records.
  const Size count = GetHandleSize(records) / kOldRecord;
  for (Size i = 0; i < count; ++i) {
    // Taken from the handle again on each pass, because Merge can resize a handle and handle
    // blocks may move.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*records) + kOldRecord * i;
    ulstylerec s{};
    const int32_t oldIndex = Get32(p, false);
    s.rule.id = oldIndex;
    s.rule.width = std::min(Get32(p + 4, false), kMaxLength);
    s.rule.shade = Get32(p + 8, false);
    s.rule.offset = Limit(Get32(p + 12, false), -kMaxLength, kMaxLength);
    // Units other than 101 become 106.
    s.rule.unit = Get16(p + 16, false) == 101 ? 101 : 106;
    unsigned char colourName[64];
    NameOf(p + 18, 64, false, 63, colourName);
    NameOf(p + 82, 32, false, 31, s.name);
    const int16_t found = ad::adcolor_363(colours, colourName, 0);
    if (found == -4 || !ad::adcolor_356(colours, found)) {
      s.rule.colour = 1;
      if (status == 0) PostColorReplaced(colourName, 1);
    } else {
      s.rule.colour = found;
    }
    const int32_t id = Merge(sets, s, &status);
    // An index outside the map is still merged but not recorded. Index 2 writes bytes 8 to 11.
    if (map && oldIndex >= 0 && oldIndex < oldCount) std::memcpy(*map + 4 * oldIndex, &id, 4);
  }
  return status;
}

int16_t ulstyle_exportsets(Handle sets) {
  int32_t count = 0;
  if (!sets || !*sets || ulstyle_getnumberofsets(sets, &count) != 0) return 3;
  const int32_t dialog = NewDialog();
  Str255 prompt, name;
  GetTypeString(20000, 20, prompt);
  GetTypeString(20000, 20, name);
  ad::adfile_4013(dialog, nullptr, prompt, name, 0);
  int16_t result = 0;
  // An answer other than 1 skips the writing and returns 0, so cancelling is no error.
  if (ad::adfile_4997(dialog, 0) == 1) {
    FSSpec spec{};
    ad::adfile_4996(dialog, kFileType);
    int32_t e = ad::adfile_4986(dialog, kCreator, &spec);
    // An existing file is deleted and creation tried once more.
    if (e == dupFNErr) {
      FSpDelete(&spec);
      e = ad::adfile_4986(dialog, kCreator, &spec);
    }
    if (e) {
      ad::aderror_637(int16_t(e));
      ad::adfile_4985(dialog);
      return int16_t(e);
    }
    std::vector<uint8_t> buffer;
    // Zero-filled, so the bytes behind short names are defined. Three sets take 8 + 3 x 116 = 356
    // bytes.
    buffer.resize(size_t(kHeader + kEntry * count));
    uint8_t* p = buffer.data();
    std::memcpy(p, "VLoZ", 4);
    Put16(p + 4, 1);
    // The import takes 0 here as little-endian, so a nonzero word marks the big-endian form that
    // WriteSet produces.
    Put16(p + 6, -1);
    Handle colours = ad::adcolor_343();
    for (int32_t i = 0; i < count; ++i) {
      ulstylerec s{};
      ulstyle_getsetbyindex(sets, i, &s);
      // On import, -1 leads straight to the lookup by colour name.
      if (!ad::adcolor_384(colours, s.rule.colour, 3)) s.rule.colour = -1;
      uint8_t* entry = p + kHeader + kEntry * i;
      WriteSet(s, entry);
      ad::adcolor_369(colours, s.rule.colour, 0, 64, entry + kSetSize);
    }
    int16_t file = 0;
    e = FSpOpenDF(&spec, fsWrPerm, &file);
    if (!e) {
      int32_t size = int32_t(buffer.size());
      e = SetEOF(file, 0);
      if (!e) e = FSWrite(file, &size, buffer.data());
      // The file is closed even after a failed write, and the earlier error wins over one from
      // closing.
      const OSErr c = FSClose(file);
      if (!e) e = c;
    }
    if (e) ad::aderror_637(int16_t(e));
    result = int16_t(e);
  }
  ad::adfile_4985(dialog);
  return result;
}

int16_t ulstyle_importsets(Handle sets) {
  if (!sets || !*sets) return 3;
  const int32_t dialog = NewDialog();
  Str255 prompt;
  GetTypeString(20000, 20, prompt);
  const OSType types[2] = {kFileType, kOlderType};
  ad::adfile_4012(dialog, prompt, 2, types);
  if (ad::adfile_4997(dialog, 0) != 1) {
    ad::adfile_4985(dialog);
    return 0;
  }
  FSSpec spec{};
  ad::adfile_4993(dialog, &spec);
  ad::adfile_4985(dialog);

  // The older form: stripe styles in the resource fork.
  const int16_t previous = CurResFile();
  // An opened resource file becomes the current one, which Get1Resource searches. A result of -1
  // moves on to the data fork.
  const int16_t fork = FSpOpenResFile(&spec, fsRdPerm);
  if (fork != -1) {
    Handle styles = Get1Resource(kOlderType, kOldStyles), number = Get1Resource(kOlderType, kOldCount);
    int16_t status = 0;
    // Worked out before closing, since CloseResFile releases the file's resources; the conversion
    // has to finish before that too.
    const bool older = styles && number && GetHandleSize(number) >= 4;
    if (older)
      status = convertoldstripestyles(sets, styles, Get32(reinterpret_cast<const uint8_t*>(*number), false), nullptr);
    CloseResFile(fork);
    UseResFile(previous);
    if (older) return status;
  }

  int16_t file = 0;
  OSErr e = FSpOpenDF(&spec, fsRdPerm, &file);
  std::vector<uint8_t> bytes;
  if (!e) {
    int32_t size = 0;
    e = GetEOF(file, &size);
    if (!e && size > 0) {
      bytes.resize(size_t(size));
      e = FSRead(file, &size, bytes.data());
      // FSRead sets size to the bytes really read, so a short read, let through below as eofErr,
      // leaves no zero padding to be parsed.
      bytes.resize(size_t(std::max(size, 0)));
    }
    FSClose(file);
  }
  if (e && e != eofErr) {
    ad::aderror_637(e);
    return e;
  }
  if (bytes.size() < size_t(kHeader) || std::memcmp(bytes.data(), "VLoZ", 4) != 0) return Fail(gNotStyleFileErr);
  // The order word must be known before the version can be read. Zero looks alike in both orders,
  // so reading it big-endian works for either.
  const bool little = Get16(bytes.data() + 6, false) == 0;
  if (Get16(bytes.data() + 4, little) != 1) return Fail(gWrongVersionErr);

  // A partial entry at the end is ignored: 290 bytes hold two entries and 50 bytes left over.
  const size_t count = (bytes.size() - size_t(kHeader)) / size_t(kEntry);
  Handle colours = ad::adcolor_343();
  std::set<std::string> reported;
  int16_t status = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + kHeader + kEntry * i;
    ulstylerec in{};
    in.rule.id = Get32(p, little);
    in.rule.width = Get32(p + 4, little);
    in.rule.shade = Get32(p + 8, little);
    in.rule.offset = Get32(p + 12, little);
    in.rule.unit = Get16(p + 16, little);
    in.rule.colour = Get16(p + 18, little);
    NameOf(p + kRuleSize, 32, little, 31, in.name);
    unsigned char colourName[64];
    NameOf(p + kSetSize, 64, little, 63, colourName);
    // The incoming default style meets the project's default style.
    if (i == 0) GetTypeString(20000, 17, in.name);
    // The file's colour number is kept if this project accepts it; otherwise the name decides, and
    // colour 1 is the last resort.
    if (in.rule.colour == -1 || !ad::adcolor_356(colours, in.rule.colour)) {
      const int16_t found = ad::adcolor_363(colours, colourName, 0);
      if (found == -4 || !ad::adcolor_356(colours, found)) {
        in.rule.colour = 1;
        // insert reports true for a new name, so a colour missing from several styles is announced
        // once per import.
        if (reported.insert(std::string(reinterpret_cast<char*>(colourName + 1), colourName[0])).second)
          PostColorReplaced(colourName, 1);
      } else {
        in.rule.colour = found;
      }
    }
    Merge(sets, in, &status);
  }
  return status;
}
