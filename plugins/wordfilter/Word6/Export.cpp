// The Word 6/95 export driver: the temporary compound file beside the
// destination, its streams, the layout after the text and the copy over the
// destination at the end.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word6.h"
#include "wordfilter/Word6Export.h"

FSSpec export_filename6{};
unsigned char tmpolefilename6[64] = {0};
int32_t currfileloc6 = kTextStart6;
Boolean firsttime6 = 1;

const uint8_t kCompObj6[kCompObjBytes6] = {
    0x01, 0x00, 0xFE, 0xFF, 0x02, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // version, byte order, format
    0x00, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46,  // class id
    0x1C, 0x00, 0x00, 0x00, 'M', 'i', 'c', 'r', 'o', 's', 'o', 'f', 't', ' ', 'W', 'o', 'r', 'd', ' ',
    '6', '.', '0', ' ', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 0x00,  // user type
    0xFE, 0xFF, 0xFF, 0xFF, 0x4E, 0x42, 0x36, 0x57,  // clipboard format: 'W6BN' reversed
    0x10, 0x00, 0x00, 0x00, 'W', 'o', 'r', 'd', '.', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', '.', '6', 0x00,  // prog id
    0x00, 0x00, 0x00, 0x00};

namespace {

constexpr OSType kWord6Type = FourCC("W6BN");
// Transacted, exclusive, read and write, and never over a file already
// there: the temporary name is new each time.
constexpr uint32_t kCreateFile = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr uint32_t kCreateStream = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x1012
constexpr int kTempAttempts = 64;
constexpr int32_t kCopyBuffer = 64 * 1024;
constexpr int32_t kPage = 512;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// A stream of the new file: created, written, committed and released.
void PutStream(const char* name, const uint8_t* bytes, uint32_t n) {
  IStream* s = nullptr;
  if (wstorage6->CreateStream(name, kCreateStream, 0, 0, &s) < 0) {
    seterror6(-1);
    return;
  }
  uint32_t done = 0;
  if (n && (s->Write(bytes, n, &done) < 0 || done != n)) seterror6(-1);
  s->Commit(0);
  s->Release();
}

// A name no file in the folder has, in the way of mkstemp: random letters,
// and a create that fails on an existing file.
void TempName(int attempt, char* out, size_t size) {
  static uint32_t state = 0;
  if (!state) state = uint32_t(::getpid()) * 2654435761u ^ uint32_t(std::time(nullptr));
  state = state * 1664525u + 1013904223u + uint32_t(attempt);
  std::snprintf(out, size, "tmpolefile-%06X.exp", state >> 8);
}

void DeleteTemp() {
  if (!tmpolefilename6[0]) return;
  FSSpec tmp{};
  if (FSMakeFSSpec(oleFileFsp.vRefNum, oleFileFsp.parID, tmpolefilename6, &tmp) == noErr) FSpDelete(&tmp);
  tmpolefilename6[0] = 0;
}

}  // namespace

namespace {
bool gHaveDefaults = false;
txtattrib gDefaults{};
}  // namespace

// The export writes the Macintosh character set, whose default font is the
// first of the list; asked for each run, the defaults are found once.
const txtattrib& exportdefaultchars6() {
  if (!gHaveDefaults) {
    const int16_t chse = docinfo6.chse;
    docinfo6.chse = 256;
    worddefaulttextinfo6(&gDefaults, 0);
    docinfo6.chse = chse;
    gHaveDefaults = true;
  }
  return gDefaults;
}

void seterror6(int16_t e) {
  if (!fserr) fserr = e;
}

int16_t setdata6(int32_t count, const void* bytes) {
  uint32_t done = 0;
  if (!wstream6 || count < 0 || (count && !bytes) || wstream6->Write(bytes, uint32_t(count), &done) < 0 ||
      done != uint32_t(count)) {
    seterror6(-1);
    return -1;
  }
  bytesinfile6 += count;
  return 0;
}

int16_t seekfile6(int32_t origin, int32_t position) {
  if (!wstream6 || wstream6->Seek(position, uint32_t(origin), nullptr) < 0) {
    seterror6(-1);
    return -1;
  }
  return 0;
}

int32_t putbytes6(const std::vector<uint8_t>& b) {
  if (seekfile6(0, currfileloc6) || setdata6(int32_t(b.size()), b.data())) return 0;
  currfileloc6 += int32_t(b.size());
  return int32_t(b.size());
}

int16_t createolefile6() {
  wstorage6 = nullptr;
  wstream6 = nullptr;
  tmpolefilename6[0] = 0;
  HRESULT r = STG_E_FILEALREADYEXISTS;
  char name[64];
  for (int k = 0; k < kTempAttempts && r == STG_E_FILEALREADYEXISTS; ++k) {
    TempName(k, name, sizeof name);
    r = StgCreateDocfileMacExp(name, oleFileFsp.vRefNum, oleFileFsp.parID, kWordCreator, kWord6Type, kCreateFile, 0,
                               &wstorage6);
  }
  if (r < 0 || !wstorage6) {
    wstorage6 = nullptr;
    seterror6(-1);
    return 0;
  }
  tmpolefilename6[0] = uint8_t(std::strlen(name));
  std::memcpy(tmpolefilename6 + 1, name, tmpolefilename6[0]);
  PutStream("\x01" "CompObj", kCompObj6, kCompObjBytes6);
  PutStream("\x05" "DocumentSummaryInformation", nullptr, 0);
  if (wstorage6->CreateStream("WordDocument", kCreateStream, 0, 0, &wstream6) < 0) {
    wstream6 = nullptr;
    seterror6(-1);
  }
  PutStream("\x05" "SummaryInformation", nullptr, 0);
  return 0;
}

void clearw6outtxt() {
  gHaveDefaults = false;
  currfileloc6 = kTextStart6;
  firsttime6 = 1;
  current6 = {};
  dodropcap = 1;
  numchars6 = 0;
  characterruns6.clear();
  paragraphruns6.clear();
  clearexceptions6();
  freebintable6();
}

int16_t finishtextruns6() {
  NullTextExport6();
  // Double-byte text has no 8-bit form that readers take by the font's
  // character set; the extended form holds it (and the count of
  // characters becomes half the bytes).
  const bool extended = widentext6();
  const int32_t fcMac = paragraphruns6.empty() ? currfileloc6 : paragraphruns6.back().fcLim;
  const int32_t ccpText = (fcMac - offset6[2]) / (extended ? 2 : 1);
  writeoutFKPs6(characterruns6, 0);
  writeoutFKPs6(paragraphruns6, 1);
  offset6[0] = currfileloc6;
  currfileloc6 += writeoutSTSH6();
  offset6[9] = currfileloc6;
  size6[9] = writeoutSED6(ccpText);
  currfileloc6 += size6[9];
  const int32_t fcChp = currfileloc6, lcbChp = writeoutBIN6(charbintable6);
  currfileloc6 += lcbChp;
  const int32_t fcPap = currfileloc6, lcbPap = writeoutBIN6(parabintable6);
  currfileloc6 += lcbPap;
  offset6[1] = currfileloc6;
  currfileloc6 += writeoutFontTable6();
  offset6[6] = currfileloc6;
  currfileloc6 += writeoutdop6();

  std::vector<uint8_t> fib(kFibExport6, 0);
  Put16(fib, 0, 0xA5DC);  // wIdent
  Put16(fib, 2, 104);     // nFib
  Put16(fib, 4, 0xE057);  // nProduct
  Put16(fib, 6, 0x0409);  // lid
  Put16(fib, 10, extended ? 0x1000 : 0);  // fExtChar: 16-bit characters
  Put16(fib, 12, 101);    // nFibBack
  Put16(fib, 20, 0);      // chse: the Windows character set, in which the text goes out
  Put32(fib, 24, uint32_t(offset6[2]));
  Put32(fib, 28, uint32_t(fcMac));
  Put32(fib, 32, uint32_t(currfileloc6));  // cbMac
  Put32(fib, 52, uint32_t(ccpText));
  Put32(fib, 96, uint32_t(offset6[0]));
  Put32(fib, 100, uint32_t(size6[0]));
  Put32(fib, 136, uint32_t(offset6[9]));
  Put32(fib, 140, uint32_t(size6[9]));
  Put32(fib, 184, uint32_t(fcChp));
  Put32(fib, 188, uint32_t(lcbChp));
  Put32(fib, 192, uint32_t(fcPap));
  Put32(fib, 196, uint32_t(lcbPap));
  Put32(fib, 208, uint32_t(offset6[1]));
  Put32(fib, 212, uint32_t(size6[1]));
  Put32(fib, 336, uint32_t(offset6[6]));
  Put32(fib, 340, uint32_t(size6[6]));
  Put16(fib, 394, charbintable6.empty() ? 0 : uint32_t(charbintable6.front().page));
  Put16(fib, 396, parabintable6.empty() ? 0 : uint32_t(parabintable6.front().page));
  Put16(fib, 398, uint32_t(count6[0]));
  Put16(fib, 400, uint32_t(count6[1]));
  if (!seekfile6(0, 0)) setdata6(kFibExport6, fib.data());
  return fserr;
}

// The temporary file's bytes become the destination's. A destination no
// one holds open trades places with the temporary file whole; one the host
// holds open for writing takes the bytes through the host's reference, its
// old contents read first and written back when the copy fails, so a failed
// export leaves it as it was.
int16_t copyourwordfile6() {
  FSSpec dest{}, tmp{};
  OSErr e = FSMakeFSSpec(oleFileFsp.vRefNum, oleFileFsp.parID, oleFileFsp.name, &dest);
  if (!e) e = FSMakeFSSpec(oleFileFsp.vRefNum, oleFileFsp.parID, tmpolefilename6, &tmp);
  if (e) return e;
  int16_t out = 0;
  e = FSpOpenDF(&dest, fsWrPerm, &out);
  if (e == noErr) {
    FSClose(out);
    return FSpExchangeFiles(&tmp, &dest);  // the old contents go with the temporary file
  }
  if (e != opWrErr) return e;
  out = myfnum6;
  int16_t in = 0;
  e = FSpOpenDF(&tmp, fsRdPerm, &in);
  if (e) return e;
  int32_t length = 0, oldlength = 0;
  e = GetEOF(in, &length);
  if (!e) e = GetEOF(out, &oldlength);
  Ptr buffer = nullptr, old = nullptr;
  if (!e && !(buffer = NewPtr(kCopyBuffer))) e = memFullErr;
  if (!e && !(old = NewPtr(std::max<int32_t>(oldlength, 1)))) e = memFullErr;
  if (!e && !(e = SetFPos(out, fsFromStart, 0))) {
    int32_t n = oldlength;
    e = FSRead(out, &n, old);
    if (!e && n != oldlength) e = eofErr;
  }
  if (!e) e = SetFPos(in, fsFromStart, 0);
  bool touched = false;
  if (!e) {
    touched = true;
    e = SetEOF(out, length);
    if (!e) e = SetFPos(out, fsFromStart, 0);
  }
  for (int32_t done = 0; !e && done < length;) {
    int32_t n = std::min(kCopyBuffer, length - done), want = n;
    e = FSRead(in, &n, buffer);
    if (!e && n != want) e = eofErr;  // the file is shorter than it said
    int32_t w = n;
    if (!e) e = FSWrite(out, &w, buffer);
    if (!e && w != n) e = ioErr;
    done += n;
  }
  if (e && touched) {
    int32_t n = oldlength;
    if (!SetEOF(out, oldlength) && !SetFPos(out, fsFromStart, 0)) FSWrite(out, &n, old);
  }
  FSClose(in);
  if (buffer) DisposePtr(buffer);
  if (old) DisposePtr(old);
  return e;
}

int32_t inittextwrite_callback6(adwriterec* r) {
  fserr = 0;
  clearw6outtxt();
  myfnum6 = r->fileref;
  int16_t vref = 0;
  int32_t dir = 0;
  Str255 name{};
  if (int32_t e = ad::adfile_4050(r->fileref, &vref, &dir, name)) return fserr = int16_t(e);
  oleFileFsp = {};
  oleFileFsp.vRefNum = vref;
  oleFileFsp.parID = dir;
  std::memcpy(oleFileFsp.name, name, size_t(std::min<uint8_t>(name[0], 63)) + 1);
  oleFileFsp.name[0] = std::min<uint8_t>(name[0], 63);
  if (int32_t e = ad::adfile_4049(&export_filename6, vref, dir, name, int16_t(0))) return fserr = int16_t(e);
  createolefile6();
  return fserr;
}

int32_t writestuff_callback6(adwriterec* r) {
  processtextrun6(r);
  return fserr;
}

int32_t deinittextwrite_callback6(adwriterec*) {
  if (wstorage6) finishtextruns6();
  // A transacted file reaches the disk at its commit: a failed one is a
  // failed export.
  if (wstream6 && wstream6->Commit(0) < 0) seterror6(-1);
  if (wstorage6 && wstorage6->Commit(0) < 0) seterror6(-1);
  closeolefile6();
  clearw6outtxt();
  clearw6fonts();
  clearw6styles();
  STSH6.clear();
  xchartowstyle6.clear();
  xparatowstyle6.clear();
  // A failed export leaves the destination as it was; the temporary file
  // goes in every case.
  if (fserr) DeleteTemp();
  else if (tmpolefilename6[0]) fserr = copyourwordfile6();
  DeleteTemp();
  return fserr;
}
