// The articles of one document, and the rules that decide which boxes may
// enter an article.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

// Holds one document's articles in order, owns them, and decides which boxes may join one. Lookups
// and changes run through the articles to their entries, and GetFirstBox lets any box of a text
// chain stand for the chain's head. Names are made unique when an article is appended, but not
// when one is inserted at a given position. The free functions at the end test a box before it is
// added: they search down through a group's members and up through its parents, so that a box does
// not enter beside its own group.
Articles::Articles() : SlugObject(0, 4, PLUGINID_ARTICLES) { SetupSwapInfo(); }

Articles::~Articles() {
  for (Article* a : articles_) delete a;
}

// Zero and boxes that are not text come back unchanged. In a chain 5, 6, 7, starting at 7 steps to
// 6 and then 5, whose previous box is 0.
int32_t Articles::GetFirstBox(int32_t box) {
  if (!box || !(ad::adinfo_957(box) & 0xFF)) return box;
  // A chain never loops in the host; the bound keeps a damaged one finite.
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t prev = ad::adadbox_2495(box);
    if (!prev) break;
    box = prev;
  }
  return box;
}

// Counts from the head, so each box of a chain gives the same length; zero or a box that is not
// text gives 1.
int32_t Articles::GetTextChainLen(int32_t box) {
  if (!box || !(ad::adinfo_957(box) & 0xFF)) return 1;
  int32_t n = 1;
  for (int32_t b = ad::adadbox_2496(GetFirstBox(box)); b && n < 100000; b = ad::adadbox_2496(b)) ++n;
  return n;
}

Article* Articles::At(int32_t pos) const {
  return pos >= 0 && pos < Count() ? articles_[size_t(pos)] : nullptr;
}

// Null asks for a new article. On failure only an article made here is deleted; one passed in
// stays the caller's.
Article* Articles::AddArticle(Article* article) {
  const bool made = article == nullptr;
  if (made) article = new (std::nothrow) Article(this);
  if (!article) return nullptr;
  Str255 name;
  std::memcpy(name, article->GetName(), size_t(article->GetName()[0]) + 1);
  // True means the name was free as it stood, so it is written back only when a number was added.
  if (!MakeUniqueArticleName(article, name)) article->SetNameQuiet(name);
  try {
    articles_.push_back(article);
  } catch (const std::bad_alloc&) {
    if (made) delete article;
    return nullptr;
  }
  return article;
}

// Unlike the appending form, this keeps the name as it is and refuses null.
Article* Articles::AddArticle(Article* article, int32_t pos) {
  if (!article) return nullptr;
  pos = std::clamp(pos, 0, Count());
  try {
    articles_.insert(articles_.begin() + pos, article);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return article;
}

void Articles::DeleteArticle(Article* article, bool destroy) {
  auto it = std::find(articles_.begin(), articles_.end(), article);
  if (it == articles_.end()) return;
  // Other plug-ins hear of it before the article is taken out.
  struct {
    ADCallbackHeader header;
    int16_t id;
  } notice{};
  notice.id = int16_t(article->GetArticleId());
  if (gArticleBaseCbCode) ad::adaddendix_2501(-1, gArticleBaseCbCode + 2, &notice, 0, 0);
  articles_.erase(it);
  if (destroy) delete article;
}

// The target is the index after the move: in A, B, C, moving A to 2 leaves B, C and then inserts
// at the end, giving B, C, A.
bool Articles::MoveArticle(Article* article, int32_t to) {
  auto it = std::find(articles_.begin(), articles_.end(), article);
  if (it == articles_.end() || to < 0 || to >= Count()) return false;
  articles_.erase(it);
  articles_.insert(articles_.begin() + to, article);
  return true;
}

void Articles::DeleteArticleAtPos(int32_t pos, bool destroy) {
  if (Article* a = At(pos)) DeleteArticle(a, destroy);
}

Article* Articles::GetArticleByID(int32_t id) const {
  for (Article* a : articles_)
    if (a->GetArticleId() == id) return a;
  return nullptr;
}

// leaveOut keeps an article from clashing with its own name when it is already in the list.
bool Articles::ArticleNameExists(const unsigned char* name, const Article* leaveOut) const {
  for (Article* a : articles_)
    if (a != leaveOut && ad::adnumstr_1091(a->GetName(), name)) return true;
  return false;
}

int32_t Articles::FindArticlePos(const Article* article) const {
  auto it = std::find(articles_.begin(), articles_.end(), article);
  return it == articles_.end() ? -1 : int32_t(it - articles_.begin());
}

// The suffix " i" replaces the one before it; the base is shortened so that
// the suffix always fits 255 characters.
bool Articles::MakeUniqueArticleName(const Article* article, unsigned char* name) const {
  if (!ArticleNameExists(name, article)) return true;
  // The first length is kept, so each try starts from the same base: "News" becomes "News 1", then
  // "News 2", not "News 1 2".
  const uint8_t base = name[0];
  for (int i = 1; i < 1000000; ++i) {
    char suffix[16];
    const int n = std::snprintf(suffix, sizeof suffix, " %d", i);
    // For a base of 254 characters and the suffix " 1", keep is 253 and the result is exactly 255
    // long.
    const int keep = std::min<int>(base, 255 - n);
    name[0] = uint8_t(keep);
    std::memcpy(name + 1 + keep, suffix, size_t(n));
    name[0] = uint8_t(keep + n);
    if (!ArticleNameExists(name, article)) break;
  }
  return false;
}

// A name of length zero counts as empty, as does one made only of spaces.
bool Articles::EmptyName(const unsigned char* name) {
  for (int i = 1; i <= name[0]; ++i)
    if (name[i] != ' ') return false;
  return true;
}

void Articles::HideBox(int32_t uniqueId, bool hidden) {
  for (Article* a : articles_) a->HideBox(uniqueId, hidden);
}

// The articles change here; the open palette is refilled from them by the
// caller, so no row keeps an entry that went.
void Articles::RemoveBox(int32_t box, int16_t, bool plain) {
  // A chain's first box going while the palette shows its entry: the next
  // box takes the old box's host name, as the entry's row did show it.
  const bool text = box && (ad::adinfo_957(box) & 0xFF) != 0;
  const int32_t next = text ? ad::adadbox_2496(box) : 0;
  if (gArticlePalXdid && !plain && next && !ad::adadbox_2495(box) && CheckArticleBoxPresent(box)) {
    Str255 name;
    if (adgetboxname(box, name) == 0) ad::adbox_223(next, name);
  }
  // Must stay last: the check above needs the entries still to name the old box.
  for (Article* a : articles_) a->RemoveBox(box, plain);
}

void Articles::ChangeBoxType(int16_t, int32_t oldBox, int32_t newBox) {
  for (Article* a : articles_)
    for (ArticleBox* e : a->Boxes())
      if (e->GetBoxID() == oldBox) e->SetBoxID(newBox);
}

void Articles::ChangeBoxName(int16_t listControl, int32_t box) {
  if (gArticlePalXdid && CheckArticleBoxPresent(box)) RefillArticlePalette(listControl);
}

bool Articles::CheckArticleBoxPresent(int32_t box) const {
  for (Article* a : articles_)
    if (a->GetArticleBox(box)) return true;
  return false;
}

int16_t CurrentDocNumber() {
  int16_t doc = -1;
  ad::addoc_507(&doc);
  return doc;
}

bool DocumentValid(int16_t docId) {
  // Only -1 asks about the current document; another number is judged by its sign alone.
  if (docId != -1) return docId >= 0;
  const int16_t doc = CurrentDocNumber();
  if (doc == -1) return false;
  uint8_t valid = 0;
  adget_validdoc(&valid);
  return valid != 0;
}

// A box that is not a group has no members and gives false, which ends the recursion.
bool IsChildAlreadyAdded(int32_t box) {
  if (!ad::adinfo_958(box)) return false;
  Articles* list = docArticles ? docArticles->GetCurArticles() : nullptr;
  Handle members = nullptr;
  if (ad::adgroup_889(box, &members) != 0 || !members) return false;
  bool hit = false;
  const int32_t n = int32_t(GetHandleSize(members) / 4);
  for (int32_t i = n - 1; i >= 0 && !hit; --i) {
    int32_t m = 0;
    // The handle is dereferenced anew on each turn, because its block can move during the calls in
    // between.
    std::memcpy(&m, *members + 4 * i, 4);
    hit = (list && list->CheckArticleBoxPresent(m)) || IsChildAlreadyAdded(m);
  }
  // The loop stops through hit rather than by returning, so that the member handle is disposed of
  // on a match too.
  DisposeHandle(members);
  return hit;
}

bool IsParentAlreadyAdded(int32_t box) {
  Articles* list = docArticles ? docArticles->GetCurArticles() : nullptr;
  // Climbs one parent at a time until a box has none; the guard bounds the climb.
  for (int guard = 0; guard < 10000 && ad::adinfo_967(box); ++guard) {
    box = ad::adboxfields_3506(box);
    if (!box) break;
    if (list && list->CheckArticleBoxPresent(box)) return true;
  }
  return false;
}

bool BoxCanBeAdded(int32_t box) {
  if (!ad::adbox_222(box) || ad::adinfo_965(box)) return false;
  if (gWebToolsPresent && gWebRolloverFuncH && *gWebRolloverFuncH &&
      GetHandleSize(reinterpret_cast<Handle>(gWebRolloverFuncH)) >= Size(2 * sizeof(ADWord)) &&
      (*gWebRolloverFuncH)[1]) {
    uint8_t rollover = 0;
    reinterpret_cast<int32_t (*)(int32_t, uint8_t*)>((*gWebRolloverFuncH)[1])(box, &rollover);
    if (rollover) return false;
  }
  if (ad::adinfo_959(box)) return false;
  uint8_t kind = 0, sub = 0;
  ad::adadbox_2494(box, &kind, &sub);
  if (kind == 5) return false;
  // The walks over groups run only for a box that has passed the simpler tests.
  return !IsChildAlreadyAdded(box) && !IsParentAlreadyAdded(box);
}
