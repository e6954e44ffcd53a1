// The custom undo records and the host's undo, redo and discard callbacks.
#include <new>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "articlepal/Undo.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Undo.h"

// Undoes and redoes article changes that come from box edits or from creating and deleting
// articles. Records keep unique box ids and article ids, not pointers, because a box or article
// may be replaced or gone when a step runs; each step looks them up again. The host drives the
// records through the callbacks at the end, and ClearUndoCallback deletes them.
Undo* Undo::sLazyRedoP = nullptr;
int16_t Undo::sUndoTypes[4] = {0, 0, 0, 0};

// A discarded record must not stay behind as the pending redo.
Undo::~Undo() {
  if (sLazyRedoP == this) sLazyRedoP = nullptr;
}

void Undo::RegisterUndoNames() {
  PluginResources res;
  const int16_t list = int16_t(20000 + gLanguage);
  for (int i = 0; i < 4; ++i)
    sUndoTypes[i] = ad::adundo_4485(0, CurResFile(), list, int16_t(33 + 2 * i), int16_t(34 + 2 * i));
}

void RegisterItemUndo(Undo* u) { ad::adundo_4480(ad::adundo_4479(u, PLUGINID_ARTICLES, 9)); }

namespace {
Articles* Current() { return docArticles ? docArticles->GetCurArticles() : nullptr; }

void Refill() {
  if (docArticles) docArticles->SetDocArticles(Current());
  RefillArticlePalette(kArticleListControl);
}
}  // namespace

// Must be built while the box can still be found and is still in its articles; otherwise
// positions_ stays empty and undo or redo changes no article. An articleId of 0 covers all
// articles.
BoxUndo::BoxUndo(int16_t type, int32_t uniqueId, int32_t articleId) : Undo(type), uniqueId_(uniqueId) {
  Articles* list = Current();
  const int32_t box = adfinduniqueid(uniqueId);
  if (!list || !box) return;
  for (int32_t i = 0; i < list->Count(); ++i) {
    Article* a = list->At(i);
    if (articleId && a->GetArticleId() != articleId) continue;
    bool found = false;
    const int32_t pos = a->FindBoxPos(box, &found);
    if (found) positions_[a->GetArticleId()] = pos;
  }
}

void BoxUndo::DoDelBoxUndoRedo(bool putBack) {
  Articles* list = Current();
  const int32_t box = adfinduniqueid(uniqueId_);
  if (list && box)
    for (const auto& [id, pos] : positions_) {
      Article* a = list->GetArticleByID(id);
      if (!a) continue;
      if (putBack) {
        bool found = false;
        a->FindBoxPos(box, &found);
        if (!found) a->AddBox(box, pos);
      } else {
        a->RemoveBox(box, true);
      }
    }
  Refill();
}

void BoxUndo::DoChangeBoxUndoRedo() {
  Articles* list = Current();
  const int32_t box = adfinduniqueid(uniqueId_);
  if (list && box) {
    uint8_t kind = 0, sub = 0;
    ad::adadbox_2494(box, &kind, &sub);
    for (const auto& [id, pos] : positions_) {
      Article* a = list->GetArticleByID(id);
      if (!a) continue;
      for (ArticleBox* e : a->Boxes())
        if (e->GetUniqueID() == uniqueId_) {
          // The unique id outlives a replacement but the box number doesn't, so the entry is moved
          // to the new number.
          e->SetBoxID(box);
          e->SetHiddenAttr(kind == 0 || kind == 5);
        }
    }
  }
  Refill();
}

void BoxUndo::DoUndo() {
  if (type_ == 0) DoDelBoxUndoRedo(true);
  if (type_ == 2) DoDelBoxUndoRedo(false);
  if (type_ == 1) DoChangeBoxUndoRedo();
}

void BoxUndo::DoRedo() {
  if (type_ == 0) DoDelBoxUndoRedo(false);
  if (type_ == 2) DoDelBoxUndoRedo(true);
  // The replacement box isn't in place yet during the redo callback, so the work waits for
  // DoLazyRedo.
  if (type_ == 1) sLazyRedoP = this;
}

void BoxUndo::DoLazyRedo() {
  if (type_ != 1) return;
  DoChangeBoxUndoRedo();
  if (sLazyRedoP == this) sLazyRedoP = nullptr;
}

// For type 0 the article must still be in the list here, since its undo rebuilds the box sequence
// from uniqueIds_.
SeqUndo::SeqUndo(int16_t type, int32_t articleId) : Undo(type), articleId_(articleId) {
  Articles* list = Current();
  Article* a = list ? list->GetArticleByID(articleId) : nullptr;
  if (!a) return;
  for (ArticleBox* e : a->Boxes()) uniqueIds_.push_back(ad::adbox_2919(e->GetBoxID(), 1));
}

void SeqUndo::DoDelItemSeqUndoRedo(bool create) {
  Articles* list = Current();
  if (list) {
    if (!create) {
      if (Article* a = list->GetArticleByID(articleId_)) list->DeleteArticle(a, true);
    } else if (!list->GetArticleByID(articleId_)) {
      // Reusing the old id lets other records that name this article find it again.
      auto* a = new (std::nothrow) Article(list, articleId_);
      if (a && list->AddArticle(a)) {
        // Missing boxes leave no gap: of ids 7, 8 and 9 with 8 gone, 7 lands at position 0 and 9
        // at 1.
        for (int32_t uid : uniqueIds_)
          if (int32_t box = adfinduniqueid(uid)) a->AddBox(box, a->Count());
      } else {
        delete a;
      }
    }
  }
  Refill();
}

// Type 0 records a deletion, so its undo creates the article; type 1 is the reverse.
void SeqUndo::DoUndo() { DoDelItemSeqUndoRedo(type_ == 0); }
void SeqUndo::DoRedo() { DoDelItemSeqUndoRedo(type_ == 1); }

int32_t CustomUndoCallback(void* record) {
  if (auto* u = static_cast<Undo*>(static_cast<adCustomUndoRec*>(record)->object)) u->DoUndo();
  return 0;
}

int32_t CustomRedoCallback(void* record) {
  if (auto* u = static_cast<Undo*>(static_cast<adCustomUndoRec*>(record)->object)) u->DoRedo();
  return 0;
}

int32_t ClearUndoCallback(void* record) {
  auto* r = static_cast<adCustomUndoRec*>(record);
  delete static_cast<Undo*>(r->object);
  r->object = nullptr;
  return 0;
}
