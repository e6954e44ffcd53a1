// The article lists of the open documents, and how they follow the host's
// documents: opened, created and closed.
#include <algorithm>
#include <new>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "articlepal/Palette.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

// Ties an Articles list to each document number, makes it when the host opens or creates a
// document and drops it on close. The lists belong to lists_, while palette_ is only a borrowed
// pointer to one of them. A list can also be made on demand, the first time a document without one
// is asked about. The open and create paths end by refilling the palette, so that it shows the
// list just made.
DocArticles::~DocArticles() {
  for (Articles* l : lists_) delete l;
}

// Gives -108, the Mac code for a full memory, also when the document already has a list, so
// callers look with FindDocArticles first.
int16_t DocArticles::CreateNewArticles(int16_t docId) {
  auto* list = new (std::nothrow) Articles;
  if (!list) return -108;
  list->SetDocID(docId);
  if (!AddDocArticles(list)) {
    delete list;
    return -108;
  }
  SetDocArticles(list);
  return 0;
}

bool DocArticles::AddDocArticles(Articles* list) {
  // Holds each document to one list. After false the list still belongs to the caller, which has
  // to delete it.
  if (!list || FindDocArticles(list->GetDocID())) return false;
  try {
    lists_.push_back(list);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool DocArticles::DeleteDocArticles(int16_t docId, bool destroy) {
  auto it = std::find_if(lists_.begin(), lists_.end(), [docId](Articles* l) { return l->GetDocID() == docId; });
  if (it == lists_.end()) return false;
  Articles* l = *it;
  lists_.erase(it);
  // Keeps the borrowed pointer from outliving its list. With destroy false the list passes to
  // whoever still holds a pointer to it.
  if (palette_ == l) palette_ = nullptr;
  if (destroy) delete l;
  return true;
}

Articles* DocArticles::FindDocArticles(int16_t docId) const {
  for (Articles* l : lists_)
    if (l->GetDocID() == docId) return l;
  return nullptr;
}

Articles* DocArticles::GetCurArticles() const {
  if (!DocumentValid(-1)) return nullptr;
  return FindDocArticles(CurrentDocNumber());
}

// Finds the list or makes an empty one; null means no usable document, no holder or no memory.
Articles* GetArticlesListFromCurrentDoc() {
  if (!docArticles || !DocumentValid(-1)) return nullptr;
  const int16_t doc = CurrentDocNumber();
  Articles* list = docArticles->FindDocArticles(doc);
  if (!list) {
    list = new (std::nothrow) Articles(doc);
    if (!list) return nullptr;
    if (!docArticles->AddDocArticles(list)) {
      delete list;
      return nullptr;
    }
  }
  docArticles->SetDocArticles(list);
  return list;
}

int16_t InitDocArticles() {
  if (!docArticles) return -108;
  const int16_t doc = CurrentDocNumber();
  int16_t r = 0;
  if (!docArticles->FindDocArticles(doc)) r = docArticles->CreateNewArticles(doc);
  RefillArticlePalette(kArticleListControl);
  return r;
}

namespace {

struct OpenRecord {
  ADCallbackHeader header;
  int16_t host8;
  int16_t word10;  // 0 for a layout whose articles are read
};
// The record comes from the host as raw memory, so the build stops if padding ever moves this
// field.
static_assert(offsetof(OpenRecord, word10) == 10);

struct DocCreateRecord {
  ADCallbackHeader header;
  uint32_t docType;
  uint8_t flag;
};
static_assert(offsetof(DocCreateRecord, flag) == 12);

}  // namespace

int32_t openCallback(void* record) {
  auto* r = static_cast<OpenRecord*>(record);
  if (r->word10 != 0 || !docArticles) return 0;
  const int16_t doc = CurrentDocNumber();
  // A document that already has a list keeps it, so its articles are not replaced by an empty
  // list.
  if (docArticles->FindDocArticles(doc)) return 0;
  auto* list = new (std::nothrow) Articles(doc);
  if (!list) return 0;
  if (!docArticles->AddDocArticles(list)) {
    delete list;
    return 0;
  }
  docArticles->SetDocArticles(list);
  RefillArticlePalette(kArticleListControl);
  return 0;
}

int32_t newCallback(void* record) {
  static_cast<ADCallbackHeader*>(record)->result = InitDocArticles();
  return 0;
}

int32_t doccreateCallback(void* record) {
  auto* r = static_cast<DocCreateRecord*>(record);
  // For the type FLIB, or with the flag clear, no list is made and the record's result is left
  // untouched.
  if (r->docType != FourCC("FLIB") && r->flag) r->header.result = InitDocArticles();
  return 0;
}

int32_t closeCallback(void*) {
  const int16_t doc = CurrentDocNumber();
  if (!docArticles || doc == -1 || isalib(doc)) return 0;
  // The palette lets go of the list's rows before the list goes.
  if (PaletteData* p = getPaletteData(); p && p->docShown == doc) docChanged(kArticleListControl, -1);
  docArticles->DeleteDocArticles(doc, true);
  docArticles->SetDocArticles(nullptr);
  return 0;
}
