// The articles slug: a 4-byte header (mark, 0, version) and the article
// records in the writer's byte order, swapped to this machine's order by the
// registered swap-list descriptions when the mark says otherwise.
#include <cstring>
#include <new>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Layout.h"
#include "support/VSL.h"

namespace {

// Loads the article list from its slug and writes it back. The Articles constructor registers swap
// descriptions, fetches the slug, swaps it to native order and builds the Article objects. On
// saving, SaveSlug gathers the records in one growing handle, which SaveSlugObjectData stores.
// slug_ owns the handle last read or set, so replacing it or destroying the object frees it.
// Running out of memory while saving travels up as SlugMemoryError.
constexpr const char* SLUGOBJECT_SWAPALGNAME = "SlugObjectSwap";
constexpr const char* ARTICLE_SWAPALGNAME = "ArticleSwap";
constexpr const char* ARTICLE_SWAPSTR = "$256 B 3B #LLL";
constexpr const char* ORGARTICLE_SWAPALGNAME = "OrgArticleSwap";
constexpr const char* ORGARTICLE_SWAPSTR = "$256 B 3B #LL";
constexpr const char* ARTICLES_SWAPALGNAME = "ArticlesSwap";
constexpr const char* ARTICLES_SWAPSTR = "#L'ArticleSwap'";
constexpr const char* ORGARTICLES_SWAPALGNAME = "OrgArticlesSwap";
constexpr const char* ORGARTICLES_SWAPSTR = "#L'OrgArticleSwap'";

// Swaps header and body in place when the mark is not 1; every swap is
// bounded by the slug's length.
void SwapToNative(Ptr data, int32_t length, const char* swapName) {
  if (length < 4 || static_cast<uint8_t>(data[0]) == 1) return;
  if (VSLSwap(data, 4, nullptr, SLUGOBJECT_SWAPALGNAME, vslConvert_WinToMac) != 0) return;
  // The version is readable only after the header swap, and it picks the body's description:
  // version 1 uses the Org pair, which has one L fewer per article.
  const int16_t version = SlugGet16(reinterpret_cast<const uint8_t*>(data) + 2);
  if (version >= 1 && swapName && length > 4)
    VSLSwap(data + 4, size_t(length - 4), nullptr, version == 1 ? ORGARTICLES_SWAPALGNAME : swapName,
            vslConvert_WinToMac);
  data[0] = 1;
}

}  // namespace

SlugObject::SlugObject(int32_t owner, int16_t kind, uint32_t slugId) : owner_(owner), slugId_(slugId), kind_(kind) {}

SlugObject::~SlugObject() {
  if (slug_) DisposeHandle(slug_);
}

// Must run before any data is read or saved: SwapToNative needs swapName_ and the saved header
// needs version_. A failed registration leaves swapName_ null, and bodies are then not swapped.
void SlugObject::SetupSwapInfo() {
  const char* name = nullptr;
  const char* description = nullptr;
  int16_t version = -1;
  GetSwapInfo(&name, &description, &version);
  version_ = version;
  swapName_ = name && description && VSLAddSwap(name, description) == 0 ? name : nullptr;
}

void SlugObject::SwapSlugObjectData(Ptr data, int32_t length) {
  if (data) SwapToNative(data, length, swapName_);
}

// The returned handle stays with slug_, so callers must not dispose it. current turns true only
// for version 2; a version 1 slug is still returned, with current false.
Handle SlugObject::GetSlugObjectData(Boolean* current) {
  SetSlugHandle(nullptr, true);
  if (current) *current = false;
  Handle h = getslug(owner_, kind_, slugId_);
  if (!h) return nullptr;
  const int32_t length = int32_t(GetHandleSize(h));
  if (length >= 4) {
    HLock(h);
    SwapToNative(*h, length, swapName_);
    HUnlock(h);
    if (current) *current = SlugGet16(reinterpret_cast<const uint8_t*>(*h) + 2) == 2;
  }
  slug_ = h;
  return h;
}

// Takes over h, freeing any different handle held before. With release true h is gone on return,
// and slug_ is cleared so the destructor doesn't free it again.
int32_t SlugObject::SaveSlugObjectData(Handle h, Boolean release) {
  SetSlugHandle(h, true);
  ConvertSlugObjectData(version_, h);
  setslug(owner_, kind_, slugId_, h);
  verydirty();
  if (release) {
    DisposeHandle(h);
    slug_ = nullptr;
  }
  return 0;
}

void SlugObject::DeleteSlugObjectData() {
  Handle old = getslug(owner_, kind_, slugId_);
  if (!old) return;
  DisposeHandle(old);
  setslug(owner_, kind_, slugId_, nullptr);
  verydirty();
}

void SlugObject::FillSlugRecInfo(uint8_t header[4]) const {
  header[0] = 1;
  header[1] = 0;
  SlugPut16(header + 2, version_);
}

void SlugObject::SetSlugHandle(Handle h, Boolean freeOld) {
  if (slug_ && slug_ != h && freeOld) DisposeHandle(slug_);
  slug_ = h;
}

int32_t SlugObject::SwapObjSlug(void* record) {
  auto* r = static_cast<adslugbyteswaprec*>(record);
  if (r->slugId != PLUGINID_ARTICLES || !r->data) return 0;
  // The temporary is made for its constructor, which registers the descriptions and sets
  // swapName_; the record's data is then swapped in place.
  Articles temporary;
  temporary.SwapSlugObjectData(static_cast<Ptr>(r->data), r->size);
  return 0;
}

void Articles::GetSwapInfo(const char** name, const char** description, int16_t* version) {
  // Element descriptions go first because the list descriptions refer to them by name.
  // SetupSwapInfo registers only the pair handed back, so the Org list is registered here.
  VSLAddSwap(ARTICLE_SWAPALGNAME, ARTICLE_SWAPSTR);
  VSLAddSwap(ORGARTICLE_SWAPALGNAME, ORGARTICLE_SWAPSTR);
  *name = ARTICLES_SWAPALGNAME;
  *description = ARTICLES_SWAPSTR;
  *version = 2;
  VSLAddSwap(ORGARTICLES_SWAPALGNAME, ORGARTICLES_SWAPSTR);
}

Articles::Articles(int16_t docId) : SlugObject(0, 4, PLUGINID_ARTICLES), docId_(docId) {
  SetupSwapInfo();
  Boolean current = false;
  Handle h = GetSlugObjectData(&current);
  if (h) BuildFromSlug(h, current != 0);
}

// An article or box count beyond what the remaining bytes hold stops at the
// last whole record; the articles built so far are kept.
void Articles::BuildFromSlug(Handle h, bool current) {
  const int32_t length = int32_t(GetHandleSize(h));
  if (length < 8) return;
  const auto* b = reinterpret_cast<const uint8_t*>(*h);
  const int16_t version = SlugGet16(b + 2);
  if (version != 1 && version != 2) return;
  const int32_t count = SlugGet32(b + 4);
  int32_t at = 8;
  for (int32_t i = 0; i < count && at < length; ++i) {
    int32_t used = 0;
    // Each pass reads *h afresh, as allocating an Article may move the unlocked block.
    auto* a = new (std::nothrow) Article(this, reinterpret_cast<const uint8_t*>(*h) + at, length - at, current, &used);
    if (!a) return;
    if (used == 0) {  // cut short: keep what the whole ids give, read no further
      if (a->Count() > 0 && AddArticle(a)) return;
      delete a;
      return;
    }
    if (!AddArticle(a)) {
      delete a;
      return;
    }
    at += used;
  }
}

void Article::SaveToSlugHandle(Handle h) const {
  const Size old = GetHandleSize(h);
  // Grows by the largest size needed, then shrinks once unusable boxes are skipped: three boxes
  // with one skipped add 280 bytes, then keep 268 + 4 * 2 = 276. rec is taken after the resize
  // because the block may move.
  SetHandleSize(h, old + Size(268 + 4 * boxes_.size()));
  if (MemError() != noErr) throw SlugMemoryError{int16_t(MemError())};
  auto* rec = reinterpret_cast<uint8_t*>(*h) + old;
  std::memset(rec, 0, 268);
  ad::adnumstr_1093(rec, name_);
  rec[256] = expanded_;
  SlugPut32(rec + 264, id_);
  int32_t n = 0;
  for (ArticleBox* e : boxes_) {
    const int32_t box = e->GetBoxID();
    if (!box || !ad::adbox_222(box)) continue;
    const int32_t uid = ad::adbox_2919(box, 1);
    if (!uid) continue;
    SlugPut32(rec + 268 + 4 * n, uid);
    ++n;
  }
  SlugPut32(rec + 260, n);
  SetHandleSize(h, old + 268 + 4 * n);
}

void Articles::SaveSlug() {
  if (articles_.empty()) {
    DeleteSlugObjectData();
    return;
  }
  Handle h = NewHandleClear(8);
  if (!h) throw SlugMemoryError{int16_t(MemError())};
  uint8_t header[4];
  FillSlugRecInfo(header);
  std::memcpy(*h, header, 4);
  SlugPut32(reinterpret_cast<uint8_t*>(*h) + 4, Count());
  try {
    for (Article* a : articles_) a->SaveToSlugHandle(h);
  } catch (...) {
    // h belongs to this method until SaveSlugObjectData takes it, so a failure here must free it;
    // the stored slug is left as it was.
    DisposeHandle(h);
    throw;
  }
  SaveSlugObjectData(h, true);
}

int32_t savePrepCallback(void* record) {
  Articles* list = docArticles ? docArticles->GetCurArticles() : nullptr;
  if (!list) return 0;
  try {
    list->SaveSlug();
  } catch (const SlugMemoryError& e) {
    // The error is reported through the record's result, not the return value, which stays 0.
    static_cast<ADCallbackHeader*>(record)->result = e.code;
  }
  return 0;
}
