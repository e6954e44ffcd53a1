// An article: a named, ordered list of entries.
#include <algorithm>
#include <cstring>
#include <new>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "carbonlite/Dialogs.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

// Keeps one article's name, id, expanded flag and ordered entries, and edits that list in memory.
// The article owns its entries: the destructor deletes them, while DeleteBox with destroy false
// only unlinks one, so that it can go back in elsewhere. A box added by number passes
// CheckBoxForAdd, which swaps a linked text box for the first box of its chain, so a chain is
// named by its head. The counter below hands out ids and is shared by the articles of all
// documents.
int32_t sArticleNum = 0;

namespace {

// The notices of items 7 and 8 through the host's alert 512.
void iGiveAlert(int16_t item) {
  Str255 text;
  GetArticleString(20000, item, text);
  static const unsigned char kEmpty[1] = {0};
  ParamText(nullptr, text, kEmpty, kEmpty);
  void* filter = reinterpret_cast<void*>((*adfilter_funchndl)[ad::SlotOf<ad::G_adfilter, 737, ad::kRevision>()]);
  ad::aderror_624(1, 512, filter);
}

}  // namespace

Article::Article(Articles* owner, int32_t id) : owner_(owner) {
  GetArticleString(20000, 4, name_);
  if (id) {
    id_ = id;
  } else {
    id_ = ++sArticleNum;
  }
}

Article::Article(Articles* owner, const uint8_t* record, int32_t length, bool current, int32_t* used)
    : owner_(owner) {
  *used = 0;
  // With current set, the record holds an id at 264 and its entry ids start at 268; otherwise
  // there is no id and they start at 264.
  const int32_t head = current ? 268 : 264;
  if (length < head) return;
  std::memcpy(name_, record, 256);
  expanded_ = record[256];
  int32_t n = SlugGet32(record + 260), id = 0;
  if (current) {
    id = SlugGet32(record + 264);
    // Keeps a later new article from repeating a stored id: with the counter at 3 and a stored id
    // of 9, the next new one gets 10.
    if (id >= sArticleNum) sArticleNum = id;
    id_ = id;
  } else {
    id_ = ++sArticleNum;
  }
  // A count beyond the bytes that remain stops at the last whole id.
  const int32_t fit = (length - head) / 4;
  if (n < 0) n = 0;
  // With length 280 and head 268, fit is 3, so a count of 5 reads three ids and used ends as 0.
  const int32_t whole = std::min(n, fit);
  int32_t docRef = ad::addoc_4677(owner ? owner->GetDocID() : CurrentDocNumber());
  for (int32_t i = 0; i < whole; ++i) {
    int32_t uid = SlugGet32(record + head + 4 * i), box = 0;
    ad::adbox_228(docRef, uid, &box);
    // An id that no longer resolves to a box is dropped, though used still counts its four bytes.
    if (!box) continue;
    auto* e = new (std::nothrow) ArticleBox(this, box, &uid);
    if (!e) break;
    boxes_.push_back(e);
  }
  *used = n <= fit ? head + 4 * n : 0;
}

Article::~Article() {
  for (ArticleBox* e : boxes_) delete e;
}

void Article::SetNameQuiet(const unsigned char* name) { std::memcpy(name_, name, size_t(name[0]) + 1); }

void Article::SetName(const unsigned char* name) {
  SetNameQuiet(name);
  verydirty();
}

ArticleBox* Article::BoxAt(int32_t pos) const {
  return pos >= 0 && pos < Count() ? boxes_[size_t(pos)] : nullptr;
}

bool Article::CheckBoxForAdd(int32_t* box) const {
  const int32_t first = Articles::GetFirstBox(*box);
  const bool replaced = first != *box;
  *box = first;
  if (ad::adinfo_965(first)) {
    iGiveAlert(8);
    return false;
  }
  if (replaced) iGiveAlert(7);
  return true;
}

int32_t Article::AddBox(int32_t box, int32_t pos) {
  if (!CheckBoxForAdd(&box)) return -1;
  auto* e = new (std::nothrow) ArticleBox(this, box);
  if (!e) return -1;
  if (AddBox(e, pos) < 0) {
    delete e;
    return -1;
  }
  return pos;
}

// Takes the entry over only on success; after -1 it is still the caller's to delete. A negative
// position inserts at the front and one past the end appends.
int32_t Article::AddBox(ArticleBox* entry, int32_t pos) {
  if (pos < 0) pos = 0;
  if (pos > Count()) pos = Count();
  try {
    boxes_.insert(boxes_.begin() + pos, entry);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return pos;
}

void Article::DeleteBox(ArticleBox* entry, bool destroy) {
  auto it = std::find(boxes_.begin(), boxes_.end(), entry);
  if (it == boxes_.end()) return;
  boxes_.erase(it);
  if (destroy) delete entry;
}

void Article::DeleteBoxAtPos(int32_t pos, bool destroy) {
  ArticleBox* e = BoxAt(pos);
  if (e) DeleteBox(e, destroy);
}

// Compares chain heads, so a later box of a chain finds its entry too. A miss returns Count(),
// which is no valid index, so look at found first.
int32_t Article::FindBoxPos(int32_t box, bool* found) const {
  const int32_t first = Articles::GetFirstBox(box);
  for (int32_t i = 0; i < Count(); ++i)
    if (first && boxes_[size_t(i)]->GetBoxID() == first) {
      if (found) *found = true;
      return i;
    }
  if (found) *found = false;
  return Count();
}

int32_t Article::FindBoxPos(const ArticleBox* entry, bool* found) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (boxes_[size_t(i)] == entry) {
      if (found) *found = true;
      return i;
    }
  if (found) *found = false;
  return Count();
}

ArticleBox* Article::GetArticleBox(int32_t box) const {
  if (!box) return nullptr;
  for (ArticleBox* e : boxes_)
    if (e->GetBoxID() == box) return e;
  return nullptr;
}

void Article::RemoveBox(int32_t box, bool plain) {
  if (!box) return;
  const bool text = (ad::adinfo_957(box) & 0xFF) != 0;
  const int32_t prev = text ? ad::adadbox_2495(box) : 0, next = text ? ad::adadbox_2496(box) : 0;
  if (!plain && text && (prev || next)) {
    // Only the chain's first box names the entry: it moves to the next box.
    if (prev) return;
    // In a chain 5, 6, 7, removing 5 makes the entry name 6, while removing 6 or 7 leaves it
    // alone.
    if (ArticleBox* e = GetArticleBox(box)) e->SetBoxID(next);
    return;
  }
  if (ArticleBox* e = GetArticleBox(box)) DeleteBox(e, true);
}

void Article::HideBox(int32_t uniqueId, bool hidden) {
  for (ArticleBox* e : boxes_)
    if (e->GetUniqueID() == uniqueId) {
      e->SetHiddenAttr(hidden);
      int32_t box = 0;
      ad::adbox_228(e->GetDocRef(), uniqueId, &box);
      if (box) e->SetBoxID(box);
      return;
    }
}

bool Article::MoveArticleBox(ArticleBox* entry, bool up) {
  bool found = false;
  const int32_t pos = FindBoxPos(entry, &found);
  const int32_t to = up ? pos - 1 : pos + 1;
  if (!found || to < 0 || to >= Count()) return false;
  // The target was checked first, so the entry cannot be lost half way. Erasing keeps the vector's
  // capacity, so putting the entry back needs no memory.
  DeleteBox(entry, false);
  AddBox(entry, to);
  return true;
}
