/*
 * Keeps one XRefPool for each project the host has open and finds it again through a 4-byte key
 * stored in a slug on the project. Opening or reverting a project reads its pool from the saved
 * slug, or makes one with a new id, enters it in the table of live pools and registers its self
 * reference here. A save writes the pool to its slug and takes the key slug off until the save is
 * complete, and closing deletes the pool. The table owns the pools entered in it, so code that
 * deletes a pool has to take it out of the table too.
 */
#include "xmlweave/GlobalXRefPool.h"

#include <cstring>
#include <map>
#include <memory>

#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Project.h"
#include "support/BitArray.h"
#include "support/VSL.h"
#include "support/VuuId.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/XMLTree.h"

GlobalXRefPool* GlobalXRefPool::thisOne = nullptr;

namespace {

// The live project pools by key, made with the registry and ended with it at
// the plug-in's shutdown: a table of the function's own would be destroyed
// at exit before a late reader (the registry itself, when the host ends the
// plug-in from its own exit). Keys start at 1 and are never reused in a
// run, so a key read back from a saved or stale slug can only name the pool
// it was made for, or none.
using PoolTable = std::map<uint32_t, XRefPool*>;
// Null before the first registry is made and after it has ended, so the helpers test it before
// use.
PoolTable* gPools = nullptr;
uint32_t gNextKey = 1;

// The four bytes are read high byte first, as SetXRefPoolPointerToFolianProj writes them: 00 00 01
// 02 is key 258. A missing handle or another size gives 0, which no pool starts from.
uint32_t KeyOf(Handle h) {
  if (!h || GetHandleSize(h) != 4) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int32_t CurrentProject() {
  int32_t project = -1;
  ad::adproject_4722(&project);
  return project;
}

// The pool a project's pointer slug names, or null (no slug, unknown key).
XRefPool* PoolOfProject(int32_t project, uint32_t* key = nullptr) {
  // The handle is disposed here once the key is out of it. The key goes to the caller even when no
  // pool has it.
  Handle h = nullptr;
  ADGetProjectSlug(project, kXRefPoolPointerSlugID, &h);
  const uint32_t k = KeyOf(h);
  if (h) DisposeHandle(h);
  if (key) *key = k;
  if (!gPools) return nullptr;
  auto it = gPools->find(k);
  return it == gPools->end() ? nullptr : it->second;
}

// Only takes the entry out; deleting the pool is left to the caller. It returns at once after the
// erase, which ends the iterator's validity.
void ForgetPool(XRefPool* pool) {
  if (!gPools) return;
  for (auto it = gPools->begin(); it != gPools->end(); ++it)
    if (it->second == pool) {
      gPools->erase(it);
      return;
    }
}

// The full path of a document's project file from a name buffer, as the
// host builds it; empty on failure.
void PathFromDocument(short docNumber, unsigned char (&name)[256]) {
  FSSpec spec{};
  if (ad::adfile_4010(docNumber, &spec) != 0 || ad::adfile_4006(&spec, name, 1) != 0) name[0] = 0;
}

}  // namespace

GlobalXRefPool::GlobalXRefPool() : SlugObject(-1, kXrefPoolSlugVersCur, long(MYADID)) {
  // Made before any pool can be stored, and shared if a table is already there.
  if (!gPools) gPools = new PoolTable;
  thisOne = this;
  CreateSelfXRef();
  SetupSwapInfo();
}

GlobalXRefPool::~GlobalXRefPool() {
  if (mSavedPointerSlug) DisposeHandle(mSavedPointerSlug);
  // The pools of projects still open go with the registry.
  if (gPools) {
    for (auto& [key, pool] : *gPools) delete pool;
    // The entries point to deleted pools now, and the table itself stays when this is not the
    // current registry.
    gPools->clear();
  }
  if (thisOne == this) {
    thisOne = nullptr;
    delete gPools;
    gPools = nullptr;
  }
}

void GlobalXRefPool::CreateSelfXRef() {
  VuuId id;
  CreateVuuId(id);
  RegisterSelf(XRef(id));
}

void GlobalXRefPool::GetSwapInfo(char*& name, char*& description, short& swapVersion) {
  VSLAddSwap(VUUID_SWAPALGNAME, VUUID_SWAPSTR);
  VSLAddSwap(XREF_SWAPALGNAME, XREF_SWAPSTR);
  VSLAddSwap(XREF_SWAPALGNAME1, XREF_SWAPSTR1);
  VSLAddSwap(XREFPOOL_SWAPALGNAME1, XREFPOOL_SWAPSTR1);
  // Static and writable because the caller gets plain char pointers that must outlast this call.
  static char kName[] = XREFPOOL_SWAPALGNAME;
  static char kDescription[] = XREFPOOL_SWAPSTR;
  name = kName;
  description = kDescription;
  swapVersion = 2;
}

void GlobalXRefPool::SwapOldSlugObjectData(char* data, unsigned long length) {
  if (!data || length < 4 || data[0] == 1) return;
  // The 4-byte header is swapped first, since the version in its bytes 2 and 3 is read high byte
  // first. Only version 1 has the rest swapped by the older layout.
  VSLSwap(data, 4, nullptr, SLUGOBJECT_SWAPALGNAME, vslConvert_WinToMac);
  const auto* h = reinterpret_cast<const uint8_t*>(data);
  if (int16_t(h[2] << 8 | h[3]) == 1) VSLSwap(data + 4, length - 4, nullptr, XREFPOOL_SWAPALGNAME1, vslConvert_WinToMac);
}

XRefPool* GlobalXRefPool::GetXRefPoolPointerFromFolianProj(long project) {
  int16_t doc = -1;
  ad::addoc_507(&doc);
  if (project == -1) project = CurrentProject();
  const int32_t docRef = ad::addoc_4677(doc);
  uint8_t info[4] = {0, 0, 0, 0};
  ad::addoc_4140(docRef, info);
  if (project == -1 || docRef == CBDocRef() || info[0]) return nullptr;
  if (XRefPool* pool = PoolOfProject(int32_t(project))) return pool;
  // No pool yet: it is built now from the project's slug. The build works on the host's current
  // project, so the second lookup can still give null when the caller named another one.
  int16_t number = -1;
  if (ad::adfile_670(&number) == 0 && thisOne) thisOne->UpdateXRefToFolianProject(number);
  return PoolOfProject(int32_t(project));
}

int16_t GlobalXRefPool::SetXRefPoolPointerToFolianProj(const XRefPool* pool) {
  const int32_t project = CurrentProject();
  uint32_t oldKey = 0;
  // Looked up before the slug is overwritten, since the old pool can be reached only through the
  // key stored there.
  XRefPool* old = PoolOfProject(project, &oldKey);
  uint32_t key = 0;
  if (!gPools) return paramErr;  // no registry: nothing can hold the pool
  // A pool that is already in the table keeps its key, so storing it twice adds no second entry.
  for (auto& [k, p] : *gPools)
    if (p == pool) key = k;
  if (!key) {
    key = gNextKey++;
    (*gPools)[key] = const_cast<XRefPool*>(pool);
  }
  Handle h = NewHandle(4);
  if (!h) return 0;
  (*h)[0] = char(key >> 24);
  (*h)[1] = char(key >> 16);
  (*h)[2] = char(key >> 8);
  (*h)[3] = char(key);
  const int32_t r = ADSetProjectSlug(project, h, kXRefPoolPointerSlugID);
  DisposeHandle(h);
  // A pool read again (revert, a second open) replaces the one it was read
  // for; nothing else reaches the old one.
  if (r == 0 && old && old != pool) {
    // Reached only when the old pool is a different one; storing the same pool again must not
    // delete it. Pointers to the old pool are invalid from here on.
    gPools->erase(oldKey);
    delete old;
  }
  return int16_t(r);
}

int16_t GlobalXRefPool::UpdateXRefToFolianProject(short docNumber) {
  const int32_t project = CurrentProject();
  auto pool = std::make_unique<XRefPool>();
  bool read = false;
  {
    ProjectSlug slug(project, MYADID, kXrefPoolSlugVersCur);
    if (slug.Contains() && slug.Read() == 0 && slug.GetData()) {
      KorlanStream s(slug.GetData(), 0);
      try {
        pool->Deserialize(s);
        // Set only once Deserialize has returned, so a throw leaves it false and the replacement
        // pool gets its id below.
        read = true;
      } catch (long) {
        pool = std::make_unique<XRefPool>();  // a damaged slug: a new pool
      }
    }
  }
  if (!read) {
    VuuId id;
    CreateVuuId(id);
    pool->RegisterSelf(XRef(id));
  }
  XRef* self = pool->GetSelf();
  self->SetValid(1);
  self->SetType(kXRefProject);
  self->SetData(project);
  uint8_t neverSaved = 1;
  adget_newflag(&neverSaved);
  unsigned char path[256] = {0};
  // A project that was never saved has no file yet, so its path stays the empty string.
  if (!neverSaved) {
    ad::adproject_4723(project, path);
    PathFromDocument(docNumber, path);
  }
  self->SetPath(path);
  XRefPool* p = pool.release();
  SetXRefPoolPointerToFolianProj(p);
  // Success is judged by looking the pool up through the slug again. The table entry is made
  // before the slug is set, so it must go before the pool is deleted, or the registry's destructor
  // would delete the pool a second time.
  if (!PoolOfProject(project)) {
    // The pointer could not be stored: the next request rebuilds the pool.
    ForgetPool(p);
    RegisterExternal(*p->GetSelf());
    delete p;
    return 0;
  }
  RegisterExternal(*p->GetSelf());
  return 0;
}

int32_t GlobalXRefPool::ADOpenFile(adopenrec* record) {
  int32_t project = -1;
  if (int32_t r = ad::adproject_4791(record->docRef, &project)) return ad::adutility_4866(r);
  // A project is scanned once per run.
  BitArray* linked = DynamicContent::GetProjLinkArray();
  // The link array is indexed by 16 bits: project 65536 would be cut to 0 and share the bit of
  // project 0. Projects outside the range are scanned at each open.
  const bool numbered = project >= 0 && project <= 0xFFFF;
  if (linked && numbered) {
    const int32_t bit = linked->GetAt(uint16_t(project));  // -1 past the size
    if (bit != 0 && bit != -1) return 0;
  }
  int32_t result = 0;
  uint8_t found = 0;
  if (record->fileVersion <= 66) {
    result = DynamicContent::ScanVfd(record->docRef, found);
    if (result) return result;
    ProjectSlug slug(project, MYADID, kXrefPoolSlugVersCur);
    // The old document slug has to be moved to the project first, because
    // UpdateXRefToFolianProject reads the project's slug.
    if (int32_t r = slug.MoveDocSlugToProjectSlug(record->docRef)) return ad::adutility_4866(ad::adutility_4869(r));
    int16_t number = -1;
    if (ad::adfile_670(&number) == 0) UpdateXRefToFolianProject(number);
  } else {
    int32_t count = 0;
    result = PHInterface::FindPHContained(MYADID, record->docRef, &found, &count, nullptr);
  }
  // The bit is set only when the scan succeeded and found something; otherwise the next open scans
  // again.
  if (result == 0 && found && linked && numbered) linked->SetBit(uint16_t(project));
  return result;
}

int32_t GlobalXRefPool::KorlanADCreateProject(ADProjectCreateRec* record) {
  // Clears a bit left under the same project number, which would make ADOpenFile skip the new
  // project.
  if (BitArray* linked = DynamicContent::GetProjLinkArray(); linked && record && record->project >= 0 &&
                                                              record->project <= 0xFFFF)
    linked->UnSetBit(uint16_t(record->project));
  return 0;
}

int32_t GlobalXRefPool::KorlanADOpenProject(adProjectOpenRec*) {
  int16_t number = -1;
  // Without a number the open still succeeds; GetXRefPoolPointerFromFolianProj tries again when
  // the pool is asked for.
  if (ad::adfile_670(&number) != 0) return 0;
  return UpdateXRefToFolianProject(number);
}

int32_t GlobalXRefPool::KorlanADCloseProject(adProjectCloseRec* record) {
  XRefPool* pool = PoolOfProject(record->project);
  if (!pool) return 0;
  // The registry's entry stays but is marked not valid. This comes before the delete, as the id is
  // read from the pool.
  if (XRef* mine = XRefFromVuuid(pool->GetSelf()->GetVuuid())) mine->SetValid(0);
  ForgetPool(pool);
  delete pool;
  ADSetProjectSlug(record->project, nullptr, kXRefPoolPointerSlugID);
  return 0;
}

int32_t GlobalXRefPool::ADProjectSavePrep(adProjectSavePrepRec* record) {
  if (record->saveKind != 67) return 0;
  XRefPool* pool = PoolOfProject(record->project);
  if (!pool) return 0;
  int32_t result = 0;
  try {
    KorlanStream s(64, 64);
    pool->Serialize(s);
    ProjectSlug slug(record->project, MYADID, kXrefPoolSlugVersCur);
    result = slug.WriteToSlug(s);
  } catch (long) {
    result = memFullErr;
  }
  mCopyFlag = record->copyFlag;
  // A handle left from a save that was never completed is disposed before its place is taken.
  if (mSavedPointerSlug) DisposeHandle(mSavedPointerSlug);
  mSavedPointerSlug = nullptr;
  ADGetProjectSlug(record->project, kXRefPoolPointerSlugID, &mSavedPointerSlug);
  // The key means something only in this run, so its slug is off the project during the save. This
  // happens even if writing the pool failed, and ADProjectSaveComplete puts it back.
  ADSetProjectSlug(record->project, nullptr, kXRefPoolPointerSlugID);
  return result;
}

int32_t GlobalXRefPool::ADProjectSaveComplete(adProjectSaveCompleteRec* record) {
  if (record->version != 67) return 0;
  // Must come before the lookup below, which finds the pool through this very slug.
  if (mSavedPointerSlug) {
    ADSetProjectSlug(record->project, mSavedPointerSlug, kXRefPoolPointerSlugID);
    DisposeHandle(mSavedPointerSlug);
    mSavedPointerSlug = nullptr;
  }
  XRefPool* pool = PoolOfProject(record->project);
  if (!pool) return 0;
  int32_t result = 0;
  // With a copy flag other than 0 the pool keeps the path it had. A failed path lookup leaves an
  // empty path, and the pool is still registered before the error is returned.
  if (mCopyFlag == 0) {
    unsigned char name[256] = {0};
    ad::adnumstr_1093(name, curdocname());
    FSSpec spec{};
    ad::adfile_4010(record->docNumber, &spec);
    result = ad::adfile_4006(&spec, name, 1);
    if (result) name[0] = 0;
    pool->GetSelf()->SetPath(name);
  }
  RegisterExternal(*pool->GetSelf());
  return result;
}

int32_t GlobalXRefPool::ADRevertOperation(adfileoprec* record) {
  if (record->header.code == ADCB_FILEOP45) {
    int16_t number = -1;
    // Replaces the project's pool with one read from the slug again and deletes the one in use
    // until now.
    if (ad::adfile_670(&number) == 0) UpdateXRefToFolianProject(number);
  }
  if (record->header.code == ADCB_FILEOP64 && DocList::thisOne) {
    // A reverted layout loses the links every open workspace made in it
    // since that workspace was saved.
    int16_t number = -1;
    ad::addoc_507(&number);
    if (number >= 0)
      for (Doc* d : DocList::thisOne->GetDocList()) DynamicContent::RemoveNewContentLinkMarker(d, number);
  }
  return 0;
}

// --- The byte swap of slugs ---------------------------------------------------------

int32_t SlugObject::ADSwapObjSlug(adslugbyteswaprec* record) {
  if (!record || !record->data || record->size < 4) return 0;
  const auto* d = reinterpret_cast<const uint8_t*>(record->data);
  // Read low byte first: 02 00 in bytes 2 and 3 is version 2. The size test above makes sure both
  // bytes are there.
  const int16_t version = int16_t(d[3] << 8 | d[2]);
  const auto length = static_cast<unsigned long>(record->size);
  switch (record->slugId) {
    case MYADID:
      if (version < 3 && GlobalXRefPool::thisOne) GlobalXRefPool::thisOne->SwapSlugObjectData(static_cast<char*>(record->data), length);
      break;
    case kXMLAttributeSlugID:
      if (version < 2) {
        // A temporary object is enough here, but its swap info must be set up before it can swap.
        XMLAttributeSlug attribute;
        attribute.SetupSwapInfo();
        attribute.SwapSlugObjectData(static_cast<char*>(record->data), length);
      }
      break;
    case kDynamicContentUpdateBoxSlugID:
      if (DynamicContent::thisOne) DynamicContent::thisOne->SwapSlugObjectData(static_cast<char*>(record->data), length);
      break;
    default:
      break;
  }
  return 0;
}
