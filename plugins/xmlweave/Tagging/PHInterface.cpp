// Every call into the placeholder plug-in passes this plug-in as owner, so
// only its own placeholders are seen; FindPHContained alone takes the
// caller's owner (-1 for every owner's).
#include "xmlweave/PHInterface.h"

#include <cstring>

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Placeholder.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/Slugs.h"

namespace {

// Call answers this when the plug-in's function table or the wanted slot is missing; a plug-in
// function that itself returns -1 looks the same to the caller.
constexpr int32_t kNoGroup = -1;
constexpr int16_t kMessages = 21000;
constexpr int16_t kNoPlaceholderMessage = 67;

// Calls one slot of a plug-in function table with MYADID put in front of the arguments, so Fn has
// to list that owner as its first parameter. The cast hides a wrong signature from the compiler:
// slot number and Fn must be changed together.
template <class Fn, class... A>
int32_t Call(ADWord** group, int slot, A... args) {
  if (!group || !*group || !(*group)[slot]) return kNoGroup;
  return reinterpret_cast<Fn*>((*group)[slot])(MYADID, args...);
}

const unsigned char kEmptyName[1] = {0};

// Packs one record into a new handle that the caller must dispose, or returns null when memory
// runs out. begin and spare are cleared on a copy, so bytes 8 and 9 are stored as 0 whatever the
// caller had in them.
Handle InfoHandle(const DCInfo& info) {
  Handle h = NewHandleClear(DCInfo::kSize);
  if (!h) return nullptr;
  DCInfo plain = info;
  plain.begin = plain.spare = 0;
  plain.Write(reinterpret_cast<uint8_t*>(*h));
  return h;
}

void ReportNotCreated() {
  Str255 text;
  GetIndString(text, int16_t(kMessages + KorlanErrMgr::GetInstance()->GetLanguageID()), kNoPlaceholderMessage);
  // The length byte travels with the text, so a message of 12 characters takes 13 bytes. If the
  // block can't be had, the message is dropped silently.
  Ptr block = NewPtr(Size(text[0]) + 1);
  if (!block) return;
  std::memcpy(block, text, size_t(text[0]) + 1);
  ad::aderror_637(ad::aderror_641(reinterpret_cast<uint8_t*>(block)));
}

Handle StoryOf(long box) {
  Handle story = nullptr;
  if (ad::adgetsettext_849(int32_t(box), &story, nullptr, nullptr, nullptr) != 0) return nullptr;
  return story;
}

int32_t CurrentProjectCollection() {
  int32_t project = -1;
  ad::adproject_4722(&project);
  return PHInterface::ProjectCollection(project);
}

}  // namespace

// Stores both numbers high byte first, independent of the machine's byte order: xrefIndex in bytes
// 0 to 3, xmlID in 4 to 7. An xrefIndex of 258 becomes 0, 0, 1, 2. The caller provides the ten
// bytes; Read must mirror any change of layout.
void DCInfo::Write(uint8_t* out) const {
  for (int i = 0; i < 4; ++i) {
    out[i] = uint8_t(uint32_t(xrefIndex) >> (24 - 8 * i));
    out[4 + i] = uint8_t(uint32_t(xmlID) >> (24 - 8 * i));
  }
  out[8] = begin;
  out[9] = spare;
}

DCInfo DCInfo::Read(const uint8_t* in) {
  DCInfo d;
  uint32_t a = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    // Each round moves the earlier bytes up by eight bits: for 0, 0, 1, 2 the value goes 0, 0, 1,
    // 258.
    a = a << 8 | in[i];
    b = b << 8 | in[4 + i];
  }
  d.xrefIndex = int32_t(a);
  d.xmlID = int32_t(b);
  d.begin = in[8];
  d.spare = in[9];
  return d;
}

// Type 4 marks the range start to end in the box's story, type 1 the box itself, where start and
// end play no part. Failure of any kind returns 0xFFFFFFFF, but the user sees a message only when
// the plug-in call fails, not for another type or a lack of memory.
unsigned long PHInterface::CreatePlaceholder(long box, long start, long end, DCInfo info, short type) {
  if (type != 1 && type != 4) return 0xFFFFFFFFUL;
  Handle aux = InfoHandle(info);
  if (!aux) return 0xFFFFFFFFUL;
  int32_t result = 0;
  uint32_t id = 0xFFFFFFFF;
  if (type == 4) {
    PHTextCreateRec r{};
    r.size = int32_t(sizeof r);
    r.story = StoryOf(box);
    r.start = int32_t(start);
    r.end = int32_t(end);
    r.name = kEmptyName;
    r.auxData = aux;
    r.flags &= 0x7F;
    result = Call<int32_t(uint32_t, PHTextCreateRec*)>(gPlhTextFuncH, 1, &r);
    id = r.id;
  } else {
    PHBoxCreateRec r{};
    r.size = int32_t(sizeof r);
    r.box = int32_t(box);
    r.name = kEmptyName;
    r.auxData = aux;
    r.kind = 2;
    result = Call<int32_t(uint32_t, PHBoxCreateRec*)>(gPlhBaseFuncH, 0, &r);
    id = r.id;
  }
  DisposeHandle(aux);  // the plug-in keeps its own copy
  if (result != 0) {
    ReportNotCreated();
    return 0xFFFFFFFFUL;
  }
  return id;
}

// id may be null; otherwise it holds 0xFFFFFFFF unless a placeholder is found. For text the range
// must match exactly, for a box any placeholder of this plug-in in it will do.
bool PHInterface::PlaceholderExists(long box, long start, long end, short type, unsigned long* id) {
  if (id) *id = 0xFFFFFFFFUL;
  if (type == 4) {
    Handle story = StoryOf(box);
    if (!story) return false;
    const int32_t collection = StoryCollection(story);
    // The request names either the content or the whole range.
    const long tries[2][3] = {{start, start - 1, end + 1}, {start + 1, start, end}};
    // Take a placeholder with range 10 to 20. A request for its content, 11 to 19, matches in the
    // first round, which looks at 11 and expects 10 and 20; a request for 10 to 20 matches in the
    // second, which also looks at 11. A placeholder found there with other limits is passed over.
    for (const auto& t : tries) {
      uint8_t found = 0;
      unsigned long at = 0;
      long s = 0, e = 0;
      if (PlaceholderAt(story, t[0], &found, &at) == 0 && found && RangeOfPlaceholder(at, collection, &s, &e) == 0 &&
          s == t[1] && e == t[2]) {
        if (id) *id = at;
        return true;
      }
    }
    return false;
  }
  if (type == 1) {
    uint8_t found = 0;
    int32_t count = 0;
    Ptr ids = nullptr;
    FindPHContained(MYADID, box, &found, &count, &ids, kScopeBox);
    const bool any = count > 0 && ids;
    // With several placeholders in the box the first one listed is reported. It has to be read
    // before the block is disposed below.
    if (any && id) *id = reinterpret_cast<uint32_t*>(ids)[0];
    if (ids) DisposePtr(ids);
    return any;
  }
  return false;
}

// Hands auxData to the plug-in as it stands. The handle remains the caller's to dispose, as the
// overload below does.
int32_t PHInterface::ModifyPlaceholder(unsigned long id, Handle auxData, int32_t collection) {
  PHEditRec r{};
  r.size = int32_t(sizeof r);
  r.auxData = auxData;
  r.collection = collection;
  r.id = uint32_t(id);
  return Call<int32_t(uint32_t, PHEditRec*)>(gPlhBaseFuncH, 2, &r);
}

// Appends one record to the data the placeholder already has: fetch, grow, write at the old end,
// send back. The records before it keep their index. A placeholder without data is left as it is,
// with result 0.
int32_t PHInterface::ModifyPlaceholder(unsigned long id, DCInfo info) {
  const int32_t collection = CurrentProjectCollection();
  Handle aux = nullptr;
  if (int32_t e = AuxDataOfPlaceholder(id, collection, &aux)) return e;
  if (!aux) return 0;
  const Size n = GetHandleSize(aux);
  SetHandleSize(aux, n + DCInfo::kSize);
  if (MemError() != noErr) {
    DisposeHandle(aux);
    return MemError();
  }
  DCInfo plain = info;
  plain.begin = plain.spare = 0;
  // The handle is dereferenced only now because resizing may have moved its block; a pointer taken
  // before SetHandleSize could be stale.
  plain.Write(reinterpret_cast<uint8_t*>(*aux) + n);
  const int32_t e = ModifyPlaceholder(id, aux, collection);
  DisposeHandle(aux);
  return e;
}

int32_t PHInterface::DeletePlaceholder(unsigned long id, short type, int32_t collection) {
  PHEditRec r{};
  r.size = int32_t(sizeof r);
  r.collection = collection;
  r.id = uint32_t(id);
  return Call<int32_t(uint32_t, PHEditRec*)>(gPlhBaseFuncH, type == 1 ? 12 : 1, &r);
}

// Doesn't go through Call, which would force MYADID as owner. The outputs are cleared first, so
// they can be read even after an early return. ids may be null when the count is enough; otherwise
// the block returned is the caller's to free with DisposePtr.
int32_t PHInterface::FindPHContained(uint32_t owner, long object, uint8_t* found, int32_t* count, Ptr* ids,
                                     PlaceholderScope scope) {
  if (found) *found = 0;
  if (count) *count = 0;
  if (ids) *ids = nullptr;
  if (!gPlhBaseFuncH || !*gPlhBaseFuncH || !(*gPlhBaseFuncH)[3]) return kNoGroup;
  PHScopeRec r{};
  r.size = int32_t(sizeof r);
  r.scope = scope;
  r.object = int32_t(object);
  using Fn = int32_t(uint32_t, PHScopeRec*, int32_t, uint8_t*, int32_t*, Ptr*, int32_t);
  return reinterpret_cast<Fn*>((*gPlhBaseFuncH)[3])(owner, &r, 31, found, count, ids, 1);
}

int32_t PHInterface::FindPHContained(uint32_t owner, int32_t layoutRef, uint8_t* found, int32_t* count, Ptr* ids) {
  return FindPHContained(owner, long(layoutRef), found, count, ids, kScopeLayout);
}

// The collection is 0 when the host call fails, and the host's error comes back by way of
// adutility_4866.
int32_t PHInterface::GetStoryPHCollection(Handle story, int32_t* collection) {
  int32_t ref = 0;
  const int32_t result = ad::adgetsettext_4780(story, &ref);
  *collection = result == 0 ? StoryCollection(story) : 0;
  return ad::adutility_4866(result);
}

// info stays null unless the run holds a placeholder; otherwise it's a new vector that the caller
// must delete. The id block is freed here in either case.
int32_t PHInterface::FindPHInRunAndGetPHPosInfo(Handle story, long start, long end, PosVector** info) {
  *info = nullptr;
  int32_t count = 0;
  Ptr ids = nullptr;
  using Fn = int32_t(uint32_t, Handle, int32_t, int32_t, int32_t*, Ptr*, int32_t, int32_t);
  const int32_t e = Call<Fn>(gPlhTextFuncH, 2, story, int32_t(start), int32_t(end), &count, &ids, 31, 0);
  if (e == 0 && count > 0 && ids) {
    int32_t collection = 0;
    GetStoryPHCollection(story, &collection);
    *info = new PosVector;
    for (int32_t i = 0; i < count; ++i) {
      PHPosInfoRec r{};
      r.id = reinterpret_cast<uint32_t*>(ids)[i];
      RangeOfPlaceholder(r.id, collection, &r.start, &r.end);
      (*info)->push_back(r);
    }
  }
  if (ids) DisposePtr(ids);
  return e;
}

// Treats the data as an array of DCInfo records counted from 0. Index 1 needs two whole records,
// so a handle with just one gives paramErr and leaves both outputs untouched.
int32_t PHInterface::GetXrefIndexAndxmlID(Handle auxData, long index, long* xrefIndex, long* xmlID) {
  if (!auxData || index < 0 || (index + 1) * DCInfo::kSize > GetHandleSize(auxData)) return paramErr;
  DCInfo d = DCInfo::Read(reinterpret_cast<const uint8_t*>(*auxData) + index * DCInfo::kSize);
  *xrefIndex = d.xrefIndex;
  *xmlID = d.xmlID;
  return 0;
}

int32_t PHInterface::BoxOfPlaceholder(unsigned long id, int32_t collection, int32_t* box) {
  *box = 0;
  return Call<int32_t(uint32_t, uint32_t, int32_t, int32_t*)>(gPlhBaseFuncH, 4, uint32_t(id), collection, box);
}

int32_t PHInterface::TypeOfPlaceholder(unsigned long id, int32_t collection, int16_t* type) {
  *type = 0;
  return Call<int32_t(uint32_t, uint32_t, int32_t, int16_t*)>(gPlhBaseFuncH, 8, uint32_t(id), collection, type);
}

// The output is cleared first, so it's null when the plug-in can't be called. A handle received
// here is the caller's to dispose.
int32_t PHInterface::AuxDataOfPlaceholder(unsigned long id, int32_t collection, Handle* auxData) {
  *auxData = nullptr;
  return Call<int32_t(uint32_t, uint32_t, int32_t, Handle*)>(gPlhBaseFuncH, 10, uint32_t(id), collection, auxData);
}

// A failed call gives 0 instead of -1, as in the two lookups below, so callers can't tell a
// missing plug-in from a collection numbered 0.
int32_t PHInterface::ProjectCollection(int32_t project) {
  const int32_t c = Call<int32_t(uint32_t, int32_t)>(gPlhBaseFuncH, 13, project);
  return c == kNoGroup ? 0 : c;
}

int32_t PHInterface::BoxCollection(int32_t hostRef) {
  const int32_t c = Call<int32_t(uint32_t, int32_t)>(gPlhBaseFuncH, 14, hostRef);
  return c == kNoGroup ? 0 : c;
}

int32_t PHInterface::StoryCollection(Handle story) {
  const int32_t c = Call<int32_t(uint32_t, Handle)>(gPlhBaseFuncH, 15, story);
  return c == kNoGroup ? 0 : c;
}

int32_t PHInterface::RangeOfPlaceholder(unsigned long id, int32_t collection, long* start, long* end) {
  // The plug-in writes 32-bit values while the caller's variables are long, which can be wider, so
  // locals stand in between. They're copied out even when the call fails.
  int32_t s = 0, e = 0;
  using Fn = int32_t(uint32_t, uint32_t, int32_t, int32_t*, int32_t, int32_t*);
  const int32_t r = Call<Fn>(gPlhTextFuncH, 3, uint32_t(id), collection, &s, 0, &e);
  *start = s;
  *end = e;
  return r;
}

// Result 0 says only that the lookup worked; callers must test found as well before they use id.
int32_t PHInterface::PlaceholderAt(Handle story, long offset, uint8_t* found, unsigned long* id) {
  uint32_t at = 0xFFFFFFFF;
  *found = 0;
  const int32_t r = Call<int32_t(uint32_t, Handle, int32_t, uint8_t*, uint32_t*)>(gPlhTextFuncH, 4, story,
                                                                                int32_t(offset), found, &at);
  *id = at;
  return r;
}

int32_t PHInterface::NextPlaceholder(unsigned long id, int32_t collection, unsigned long* next) {
  uint32_t n = 0xFFFFFFFF;
  const int32_t r = Call<int32_t(uint32_t, uint32_t, int32_t, uint32_t*, int32_t)>(gPlhTextFuncH, 6, uint32_t(id),
                                                                                   collection, &n, 0);
  *next = n;
  return r;
}
