// Word sets in the preferences file: committed 'POSP' sets, pending 'POST'
// copies the dialogs make (an empty one a pending deletion) and their
// commit or discard; word-set files of type 'JABR' read and written from
// the list dialog.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "textfill/Storage.h"
#include "textfill/Textfill.h"

namespace {

// Holds edits to word sets back until the user saves. An edit becomes a 'POST' resource through
// addtempresource, commitpending puts it in place of the 'POSP' resource of the same name, and
// discardpending deletes what is left and writes the file. importData feeds a file's block into
// that same path, while exportData prefers a non-empty pending block to the committed one.
// PrefsCurrent wraps the resource work because the Get1, Count1 and Unique1ID calls see just the
// current resource file. The list search relies on rows sorted by name.
constexpr ResType kPOSP = 0x504F5350, kPOST = 0x504F5354;  // 'POSP' 'POST'
constexpr OSType kFileType = 0x4A414252, kCreator = 0x464C4E33;  // 'JABR' 'FLN3'
constexpr int16_t kVersion = 256, kClasses = 8;
constexpr int32_t kList = 1;

void Report(OSErr e) {
  if (e) ad::aderror_637(e);
}

void Show(int16_t id) { ad::aderror_627(id, 1); }

// Runs with the preferences file current.
struct PrefsCurrent {
  // Initialised before the constructor body runs, so it holds the file that was current before the
  // switch.
  int16_t previous = CurResFile();
  PrefsCurrent() {
    if (gPrefsFileID != -1) UseResFile(gPrefsFileID);
  }
  ~PrefsCurrent() { UseResFile(previous); }
};

void RemoveNamed(ResType type, const unsigned char* name) {
  if (Handle h = Get1NamedResource(type, name)) {
    // RemoveResource takes the block out of the resource map and leaves the handle to the caller,
    // hence DisposeHandle and not ReleaseResource.
    RemoveResource(h);
    DisposeHandle(h);
  }
}

void NameOfRow(int32_t row, unsigned char* name) {
  name[0] = 0;
  ad::adfdctllst_2223(kList, row, name);
}

// Reads from the file within what it holds: false at its end or an error.
bool ReadBytes(int16_t file, int32_t count, void* out) {
  int32_t n = count;
  return FSRead(file, &n, out) == noErr && n == count;
}

// Reads the eight class records into a block of at most `capacity`
// bytes, a record's pad byte included; null when the file ends early or
// the records do not fit.
Handle ReadClasses(int16_t file, Size capacity) {
  // A header longer than the file makes capacity negative; the block is then empty and the first
  // record fails.
  Handle block = NewHandle(std::max<Size>(capacity, 0));
  if (!block) {
    ad::aderror_637(14);
    return nullptr;
  }
  Size at = 0;
  auto put = [&](const void* p, Size n) {
    if (at + n > GetHandleSize(block)) return false;
    std::memcpy(*block + at, p, size_t(n));
    at += n;
    return true;
  };
  for (int16_t k = 1; k <= kClasses; ++k) {
    int16_t count = 0;
    uint8_t c[2];
    bool ok = ReadBytes(file, 2, c) && put(c, 2);
    // High byte first: 0x90 0x00 means 36864 words, held as -28672 in count until the loop's cast
    // turns it back.
    count = int16_t(uint16_t(c[0] << 8 | c[1]));
    for (int32_t w = 0; ok && w < uint16_t(count); ++w) {
      uint8_t word[256];
      ok = ReadBytes(file, 1, word) && ReadBytes(file, word[0], word + 1) && put(word, 1 + word[0]);
    }
    // Records start on even offsets, as findpartofspeech expects: a count and the single word "at"
    // take 5 bytes, so a pad byte puts the next record at 6. Nothing follows the eighth record, so
    // none is read there.
    if (ok && k < kClasses && (at & 1)) {
      uint8_t pad = 0;
      ok = ReadBytes(file, 1, &pad) && put(&pad, 1);
    }
    if (!ok) {
      DisposeHandle(block);
      return nullptr;
    }
  }
  SetHandleSize(block, at);
  return block;
}

}  // namespace

OSErr readint16(int16_t file, int16_t* value) {
  uint8_t b[2];
  int32_t n = 2;
  const OSErr e = FSRead(file, &n, b);
  if (e) return e;
  if (n != 2) return eofErr;
  *value = int16_t(uint16_t(b[0] << 8 | b[1]));
  return noErr;
}

OSErr myFSWrite(int16_t file, int32_t count, const void* bytes) {
  int32_t n = count;
  return FSWrite(file, &n, bytes);
}

// Stores a duplicate, since AddResource takes over the handle it is given; the caller still owns
// block and disposes it. A null block is stored with zero length, which commitpending treats as a
// deletion.
OSErr addtempresource(Handle block, const unsigned char* name) {
  PrefsCurrent scope;
  // Dropping the earlier copy first keeps one pending resource per name.
  RemoveNamed(kPOST, name);
  Handle copy = block;
  if (block && HandToHand(&copy) != noErr) copy = nullptr;
  if (!copy) copy = NewHandle(0);
  AddResource(copy, kPOST, Unique1ID(kPOST), name);
  OSErr e = ResError();
  if (e) DisposeHandle(copy);
  Report(e);
  UpdateResFile(gPrefsFileID);
  return e;
}

bool HasPending() {
  PrefsCurrent scope;
  return gPrefsFileID != -1 && Count1Resources(kPOST) > 0;
}

void discardpending() {
  if (gPrefsFileID == -1) return;
  PrefsCurrent scope;
  // Counts down because each removal renumbers the resources after it; counting up would skip
  // some.
  for (int16_t i = Count1Resources(kPOST); i >= 1; --i)
    if (Handle h = Get1IndResource(kPOST, i)) {
      RemoveResource(h);
      DisposeHandle(h);
    }
  UpdateResFile(gPrefsFileID);
  FlushVol(nullptr, 0);
}

void commitpending() {
  if (gPrefsFileID == -1) return;
  {
    PrefsCurrent scope;
    for (int16_t i = Count1Resources(kPOST); i >= 1; --i) {
      Handle h = Get1IndResource(kPOST, i);
      if (!h) continue;
      int16_t id = 0;
      ResType type = 0;
      Str255 name = {0};
      GetResInfo(h, &id, &type, name);
      // The name was fetched first because it leaves the map with the entry, and AddResource
      // refuses a handle that is still a resource.
      RemoveResource(h);
      RemoveNamed(kPOSP, name);
      if (GetHandleSize(h) > 0) {
        AddResource(h, kPOSP, Unique1ID(kPOSP), name);
        if (const OSErr e = ResError()) {
          Report(e);
          DisposeHandle(h);
        }
      } else {
        DisposeHandle(h);
      }
    }
  }
  // Runs after the sets have changed: a chosen name no longer in the list is replaced by the
  // default. ChangedResource marks the record so that the UpdateResFile in discardpending writes
  // it.
  if (prefshndl) {
    const jabberprefs p = ReadJabberPrefs(prefshndl);
    if (p.row == 0 || !p.name[0] || findStringInList(kList, p.name) < 0) {
      getdefaultset();
      ChangedResource(prefshndl);
    }
  }
  discardpending();
}

// Inserts before the first row not below the name: "Beta" into "Alpha", "Delta" stops at row 1.
// The result is 0-based, unlike that of findStringInList.
int16_t insStringInList(int32_t list, const unsigned char* name) {
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  int32_t row = 0;
  for (; row < count; ++row) {
    Str255 text = {0};
    ad::adfdctllst_2223(list, row, text);
    if (CompareString(text, name, nullptr) >= 0) break;
  }
  int32_t at = row;
  ad::adfdctllst_2212(list, row < count ? row : -3, &at);
  ad::adfdctllst_2216(list, at, name);
  return int16_t(at);
}

int32_t findStringInList(int32_t list, const unsigned char* name) {
  int32_t count = 0;
  ad::adfdctllst_2211(list, &count);
  for (int32_t row = 0; row < count; ++row) {
    Str255 text = {0};
    ad::adfdctllst_2223(list, row, text);
    const int16_t c = ad::adnumstr_1111(text, const_cast<unsigned char*>(name));
    // Rows below the name are passed over; the first one above it proves the name absent, which
    // holds just for a sorted list.
    if (c < 0) continue;
    return c == 0 ? row + 1 : -1;
  }
  return -1;
}

int32_t importData() {
  int32_t dialog = 0;
  ad::adfile_4984(&dialog);
  Str255 prompt;
  GetTextfillString(21000, 3, prompt);
  const OSType types[1] = {kFileType};
  ad::adfile_4012(dialog, prompt, 1, types);
  if (ad::adfile_4997(dialog, 0) != 1) {
    ad::adfile_4985(dialog);
    return -1;
  }
  FSSpec spec{};
  ad::adfile_4993(dialog, &spec);
  ad::adfile_4985(dialog);
  int16_t file = 0;
  if (const OSErr e = FSpOpenDF(&spec, fsRdPerm, &file)) {
    ad::aderror_627(e, 1);
    return -1;
  }
  int32_t length = 0;
  GetEOF(file, &length);
  int32_t row = -1;
  // Once the file is open, each return goes through here so that it is closed. In the calls below,
  // the comma expression shows the message first and then yields -1.
  auto finish = [&](int32_t result) {
    if (const OSErr e = FSClose(file)) Report(e);
    return result;
  };
  int16_t word = 0, version = 0, classes = 0, language = 0;
  int32_t header = 8;  // marker, version, class count, language
  if (readint16(file, &word) != noErr) return finish((Show(badfmterrid), -1));
  // After either marker the version follows as a second word. A file without a marker starts with
  // the version itself, 0x0100 = 256, so its header is 6 bytes instead of 8.
  if (word == 0x4D4D || word == 0x5757) {
    if (readint16(file, &version) != noErr) return finish((Show(badfmterrid), -1));
  } else if (word == 0x0100) {
    version = kVersion;
    header = 6;
  } else {
    return finish((Show(badfmterrid), -1));
  }
  if (version > kVersion) return finish((Show(laterverserrid), -1));
  if (version < kVersion) Show(earlierverserrid);
  if (readint16(file, &classes) != noErr || classes != kClasses || readint16(file, &language) != noErr)
    return finish((Show(badfmterrid), -1));
  Str255 name = {0};
  if (!ReadBytes(file, 1, name) || !ReadBytes(file, name[0], name + 1)) return finish((Show(badfmterrid), -1));
  const bool exists = findStringInList(kList, name) >= 0;
  if (exists) {
    Str255 question, text = {0};
    GetTextfillString(22000, 5, question);
    // Puts the name in for each '^', cut at 255 characters: "Replace ^?" with "Latin" gives
    // "Replace Latin?".
    for (int i = 1; i <= question[0]; ++i) {
      if (question[i] == '^') {
        for (int k = 1; k <= name[0] && text[0] < 255; ++k) text[++text[0]] = name[k];
      } else if (text[0] < 255) {
        text[++text[0]] = question[i];
      }
    }
    static const unsigned char kEmpty[1] = {0};
    ParamText(kEmpty, text, kEmpty, kEmpty);
    if (ad::aderror_624(2, 512, nullptr) != 1) return finish(-1);
  }
  // What remains after the header and the name bounds the block: 100 bytes with an 8-byte header
  // and a 5-letter name leave 86.
  Handle block = ReadClasses(file, Size(length) - header - 1 - name[0]);
  if (!block) return finish((Show(badfmterrid), -1));
  if (!exists) {
    row = insStringInList(kList, name);
    ad::adfdctllst_2224(kList, row);
  }
  addtempresource(block, name);
  DisposeHandle(block);
  return finish(row);
}

int32_t exportData() {
  int32_t row = -1;
  ad::adfdctllst_2228(kList, &row);
  if (row < 0) return 0;
  Str255 name, suffix, proposed, prompt;
  NameOfRow(row, name);
  GetTextfillString(21000, 8, suffix);
  std::memcpy(proposed, name, size_t(name[0]) + 1);
  // The file name is held to 32 characters: a 30-character set name takes at most two of the
  // suffix, and a longer set name is itself cut below.
  for (int i = 1; i <= suffix[0] && proposed[0] < 32; ++i) proposed[++proposed[0]] = suffix[i];
  proposed[0] = std::min<uint8_t>(proposed[0], 32);
  GetTextfillString(21000, 4, prompt);
  int32_t dialog = 0;
  ad::adfile_4984(&dialog);
  ad::adfile_4013(dialog, nullptr, prompt, proposed, 0);
  if (ad::adfile_4997(dialog, 0) != 1) {
    ad::adfile_4985(dialog);
    return 0;
  }
  FSSpec spec{};
  ad::adfile_4996(dialog, kFileType);
  int32_t e = ad::adfile_4986(dialog, kCreator, &spec);
  if (e == dupFNErr) {
    e = FSpDelete(&spec);
    if (!e) e = ad::adfile_4986(dialog, kCreator, &spec);
  }
  ad::adfile_4985(dialog);
  if (e) {
    ad::aderror_627(int16_t(e), 1);
    return e;
  }
  int16_t file = 0;
  if ((e = FSpOpenDF(&spec, fsWrPerm, &file)) != noErr) {
    ad::aderror_627(int16_t(e), 1);
    return e;
  }
  // The same fields importData reads: marker 0x4D4D, version 256, eight classes, language 0.
  const uint8_t head[8] = {0x4D, 0x4D, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00};
  e = myFSWrite(file, 8, head);
  if (!e) e = myFSWrite(file, 1 + name[0], name);
  if (!e) {
    PrefsCurrent scope;
    Handle block = GetNamedResource(kPOST, name);
    if (!block || GetHandleSize(block) == 0) block = GetNamedResource(kPOSP, name);
    if (block) {
      // The write gets a bare pointer into the block, so the block must not move meanwhile.
      HLock(block);
      e = myFSWrite(file, int32_t(GetHandleSize(block)), *block);
      HUnlock(block);
    }
  }
  // A close error counts just when nothing failed earlier, so the first error is the one reported.
  if (const OSErr c = FSClose(file); c && !e) e = c;
  if (e) ad::aderror_627(int16_t(e), 1);
  return e;
}
