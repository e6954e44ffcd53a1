// The compound file of a Word document and its streams: every byte of a
// Word 97-2000 file read or written passes here.
#include <cstdio>
#include <cstring>

#include "carbonlite/Files.h"
#include "glue/HostFunctions.h"
#include "wordfilter/Shell.h"
#include "wordfilter/Word97.h"

IStorage* wstorage = nullptr;
IStream* wstream = nullptr;
IStream* wtablestream = nullptr;
IStream* tablestream = nullptr;
int32_t bytesinfile = 0;

namespace {

constexpr uint32_t kOpenRead = STGM_PRIORITY | STGM_SHARE_DENY_NONE;  // 0x40040
// Transacted, exclusive and never over a file already there.
constexpr uint32_t kCreateFile = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x10012
constexpr int kTempAttempts = 100;
constexpr uint32_t kCreateStream = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;  // 0x1012

// The 106 bytes of "\x01CompObj" of a Word document.
const uint8_t kCompObj[106] = {
    0x01, 0x00, 0xFE, 0xFF, 0x03, 0x0A, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,  // version, byte order, format
    0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46,  // class id
    0x18, 0x00, 0x00, 0x00, 'M', 'i', 'c', 'r', 'o', 's', 'o', 'f', 't', ' ', 'W', 'o', 'r', 'd', ' ',
    'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 0x00,  // user type
    0x0A, 0x00, 0x00, 0x00, 'M', 'S', 'W', 'o', 'r', 'd', 'D', 'o', 'c', 0x00,  // clipboard format
    0x10, 0x00, 0x00, 0x00, 'W', 'o', 'r', 'd', '.', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', '.', '8', 0x00,  // prog id
    0xF4, 0x39, 0xB2, 0x71,  // Unicode marker
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

void Read(IStream* s, int32_t position, int32_t n, void* buffer) {
  if (!s || n < 0 || position < 0 || (n > 0 && !buffer)) {
    fserr = -1;
    return;
  }
  uint32_t got = 0;
  if (s->Seek(position, STREAM_SEEK_SET, nullptr) < 0 || s->Read(buffer, uint32_t(n), &got) < 0 ||
      got != uint32_t(n))
    fserr = -1;  // a short read is a damaged file too
}

int16_t Write(IStream* s, int32_t n, const void* buffer) {
  if (!s || !buffer || n < 0) {
    fserr = -1;
    return -1;
  }
  uint32_t done = 0;
  if (s->Write(buffer, uint32_t(n), &done) < 0 || done != uint32_t(n) || s->Commit(0) < 0) {
    fserr = -1;
    return -1;
  }
  bytesinfile += n;
  return 0;
}

int16_t Seek(IStream* s, int32_t origin, int32_t where) {
  if (!s || s->Seek(where, uint32_t(origin), nullptr) < 0) {
    fserr = -1;
    return -1;
  }
  return 0;
}

void Close(IStream*& s) {
  if (!s) return;
  s->Commit(0);
  s->Release();
  s = nullptr;
}

// Creates, fills, commits and releases a stream of the export file.
int16_t Put(const char* name, const uint8_t* bytes, uint32_t n) {
  IStream* s = nullptr;
  if (wstorage->CreateStream(name, kCreateStream, 0, 0, &s) < 0) return fserr = -1;
  uint32_t done = 0;
  bool ok = (n == 0 || (s->Write(bytes, n, &done) >= 0 && done == n)) && s->Commit(0) >= 0;
  s->Release();
  if (!ok) fserr = -1;
  return fserr;
}

}  // namespace

int16_t initmsoftwrd(int16_t fileref, int32_t, int32_t* length) {
  uint8_t unused[4];
  int32_t n = 4;
  if (SetFPos(fileref, fsFromStart, 28) == noErr) FSRead(fileref, &n, unused);
  if (length && GetEOF(fileref, length) != noErr) *length = 0;
  return initolestream(fileref);
}

int16_t openwordstream(int16_t fileref, IStorage*& storage, IStream*& stream) {
  int16_t vol = 0;
  int32_t dir = 0;
  Str255 name{};
  uint8_t path[256]{};
  if (ad::adfile_4050(fileref, &vol, &dir, name) || ad::adfile_4049(path, vol, dir, name, int16_t(1)))
    return fserr = -1;
  char cpath[256];
  std::memcpy(cpath, path + 1, path[0]);
  cpath[path[0]] = 0;
  // Not a storage file answers S_FALSE (1), a path that fails an error.
  if (StgIsStorageFileExp(cpath) != 0) return fserr = -43;
  if (StgOpenStorageExp(cpath, nullptr, kOpenRead, nullptr, 0, &storage) < 0) {
    storage = nullptr;
    return fserr = -1;
  }
  if (storage->OpenStream("WordDocument", nullptr, STGM_SHARE_EXCLUSIVE, 0, &stream) < 0) {
    stream = nullptr;
    return fserr = -1;
  }
  return 0;
}

int16_t initolestream(int16_t fileref) {
  // A document opened again (the append step after the start step) lets go
  // of the streams it held.
  if (wstorage || wstream) closeolefile();
  if (int16_t e = openwordstream(fileref, wstorage, wstream)) return e;
  return fserr;
}

void getdata8(int32_t position, int32_t n, void* buffer) { Read(wstream, position, n, buffer); }
void gettabledata8(int32_t position, int32_t n, void* buffer) { Read(wtablestream, position, n, buffer); }
int16_t setdata8(int32_t n, const void* buffer) { return Write(wstream, n, buffer); }
int16_t settabledata8(int32_t n, const void* buffer) { return Write(tablestream, n, buffer); }
int16_t seekfile8(int32_t origin, int32_t where) { return Seek(wstream, origin, where); }
int16_t seektablestream8(int32_t origin, int32_t where) { return Seek(tablestream, origin, where); }

int16_t createolefile() {
  // A name of its own, made exclusively in the export file's folder: a
  // fixed name would collide between exports and could follow a planted
  // link. tmpstr keeps the name for the copy at the end of the export.
  wstorage = nullptr;
  HRESULT r = STG_E_FILEALREADYEXISTS;
  for (int k = 1; k <= kTempAttempts && r == STG_E_FILEALREADYEXISTS; ++k) {
    char name[64];
    if (k == 1) std::snprintf(name, sizeof name, "tmpolefile.exp");
    else std::snprintf(name, sizeof name, "tmpolefile %d.exp", k);
    unsigned char pname[64];
    pname[0] = uint8_t(std::strlen(name));
    std::memcpy(pname + 1, name, pname[0]);
    ad::adnumstr_1093(tmpstr, pname);
    r = StgCreateDocfileMacExp(name, oleFileFsp.vRefNum, oleFileFsp.parID, kWordCreator, kWord8Type,
                               kCreateFile, 0, &wstorage);
  }
  if (r < 0) {
    wstorage = nullptr;
    return fserr = -1;
  }
  if (wstorage->CreateStream("WordDocument", kCreateStream, 0, 0, &wstream) < 0) {
    wstream = nullptr;
    return fserr = -1;
  }
  if (wstorage->CreateStream("1Table", kCreateStream, 0, 0, &tablestream) < 0) {
    tablestream = nullptr;
    return fserr = -1;
  }
  if (Put("\x01" "CompObj", kCompObj, sizeof kCompObj)) return fserr;
  if (Put("\x05" "DocumentSummaryInformation", nullptr, 0)) return fserr;
  return Put("\x05" "SummaryInformation", nullptr, 0);
}

int16_t closeolefile() {
  Close(wstream);
  Close(tablestream);
  if (wtablestream) {
    wtablestream->Release();
    wtablestream = nullptr;
  }
  if (wstorage) {
    wstorage->Commit(0);
    wstorage->Release();
    wstorage = nullptr;
  }
  return 0;
}

void clearw8common() {
  wstorage = nullptr;
  wstream = nullptr;
  bytesinfile = 0;
}
