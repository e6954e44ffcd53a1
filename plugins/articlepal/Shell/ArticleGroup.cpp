// The article group other plug-ins reach under 'VLOw', in slot order, and
// the notice of a renamed article. Nothing is thrown across the group: a
// failure gives the table's failure result.
#include <algorithm>
#include <cstring>
#include <new>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "articlepal/Palette.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

Articles* Current() { return docArticles ? docArticles->GetCurArticles() : nullptr; }

// -3 after the last; other negative values and -2 the first place; beyond
// the count after the last. The value used is written back.
int32_t PositionRule(int32_t* pos, int32_t count) {
  int32_t p = pos ? *pos : -3;
  if (p == -3 || p > count)
    p = count;
  else if (p < 0)
    p = 0;
  if (pos) *pos = p;
  return p;
}

void Redraw(uint8_t redraw) {
  if (redraw) RedrawArticlePalette();
}

// A change that destroys a model object: the open palette lets go of its
// row at once, whatever the redraw flag says.
void Destroyed(uint8_t redraw) {
  if (redraw || gArticlePalXdid) RefillArticlePalette(kArticleListControl);
}

int32_t articleGetBoxForArticle(int32_t articlePos, int32_t boxPos) {
  Articles* list = Current();
  Article* a = list ? list->At(articlePos) : nullptr;
  ArticleBox* e = a ? a->BoxAt(boxPos) : nullptr;
  return e ? e->GetBoxID() : 0;
}

int32_t articleGetBoxCountForArticle(int32_t articlePos) {
  Articles* list = Current();
  Article* a = list ? list->At(articlePos) : nullptr;
  return a ? a->Count() : -1;
}

int32_t articleGetArticlePositionFromName(const unsigned char* name) {
  Articles* list = Current();
  if (!list || !name) return -1;
  for (int32_t i = 0; i < list->Count(); ++i)
    if (ad::adnumstr_1091(list->At(i)->GetName(), name)) return i;
  return -1;
}

void articleGetArticleName(int32_t articlePos, unsigned char* name) {
  if (!name) return;
  name[0] = 0;
  Articles* list = Current();
  Article* a = list ? list->At(articlePos) : nullptr;
  if (a) std::memcpy(name, a->GetName(), size_t(a->GetName()[0]) + 1);
}

int32_t articleCountArticles() {
  Articles* list = Current();
  return list ? list->Count() : -1;
}

int32_t articleGetADHooksVers() { return 2; }

int32_t articleAddArticle(int32_t* pos, const unsigned char* name, uint8_t redraw) {
  Articles* list = GetArticlesListFromCurrentDoc();
  if (!name || name[0] == 0 || !list || list->ArticleNameExists(name, nullptr)) return 0;
  auto* a = new (std::nothrow) Article(list);
  if (!a) return 0;
  a->SetName(name);
  const int32_t at = PositionRule(pos, list->Count());
  if (!list->AddArticle(a, at)) {
    delete a;
    return 0;
  }
  Redraw(redraw);
  return 1;
}

int32_t articleAddBoxForArticle(int32_t articlePos, int32_t* boxPos, int32_t box, uint8_t redraw) {
  Articles* list = GetArticlesListFromCurrentDoc();
  Article* a = list ? list->At(articlePos) : nullptr;
  if (!a || !BoxCanBeAdded(box)) return 0;
  bool found = false;
  a->FindBoxPos(box, &found);
  if (found) return 0;
  const int32_t at = PositionRule(boxPos, a->Count());
  a->AddBox(box, at);
  verydirty();
  Redraw(redraw);
  return 1;
}

// The row of an article counted over article rows only.
int32_t ArticleRowOf(int32_t articlePos) {
  PaletteData* p = getPaletteData();
  if (!p || !p->shown) return -1;
  const Article* a = p->shown->At(articlePos);
  return a ? p->shown->ArticleRow(a) : -1;
}

void articleSelectArticle(int32_t articlePos) {
  PaletteData* p = getPaletteData();
  if (!p || !p->shown) return;
  const int32_t row = articlePos < 0 ? -1 : ArticleRowOf(articlePos);
  ad::adfdcore_2084(gArticlePalXdid);
  ad::adfdctllst_2224(kArticleListControl, row);
  ad::adfdcore_2085(0);
}

void articleShowPalette(uint8_t show) {
  if (show) {
    if (!PaletteShown() || !gArticlePalXdid) OpenArticlePalette();
  } else if (gArticlePalXdid) {
    CloseArticlePalette();
  }
}

// The entry that holds the box's chain, or none.
ArticleBox* HeldChain(Article* a, int32_t box) {
  bool found = false;
  const int32_t pos = a->FindBoxPos(box, &found);
  return found ? a->BoxAt(pos) : nullptr;
}

int32_t articleRemoveBoxFromArticle(int32_t articlePos, int32_t box, uint8_t redraw) {
  Articles* list = GetArticlesListFromCurrentDoc();
  Article* a = list && box ? list->At(articlePos) : nullptr;
  if (!a || !HeldChain(a, box)) return 0;
  a->RemoveBox(box, false);
  verydirty();
  Destroyed(redraw);
  return 1;
}

int32_t articleRemoveArticle(int32_t articlePos, uint8_t redraw) {
  Articles* list = GetArticlesListFromCurrentDoc();
  Article* a = list ? list->At(articlePos) : nullptr;
  if (!a) return 0;
  list->DeleteArticle(a, true);
  Destroyed(redraw);
  return 1;
}

int32_t articleSetArticleName(int32_t articlePos, const unsigned char* name, uint8_t redraw) {
  Articles* list = Current();
  if (!list) return 0;
  Article* a = list->At(articlePos);
  if (!a || !name || Articles::EmptyName(name) || list->ArticleNameExists(name, a)) return -50;
  a->SetName(name);
  NoticeRenamed(a);
  if (redraw && gArticlePalXdid) RedrawArticlePalette();
  return 0;
}

int32_t articleGetArticlePosById(int32_t id) {
  Articles* list = Current();
  if (!list || id < 0) return -1;
  Article* a = list->GetArticleByID(id);
  return a ? list->FindArticlePos(a) : -1;
}

int32_t articleGetArticleIdByPos(int32_t articlePos) {
  Articles* list = Current();
  Article* a = list ? list->At(articlePos) : nullptr;
  return a ? a->GetArticleId() : -1;
}

void articleDisableMenu(uint8_t disable) {
  gMenuDisable = disable;
  if (disable && PaletteShown()) CloseArticlePalette();
}

int32_t articleDeleteBoxFromArticle(int32_t articlePos, int32_t box, uint8_t redraw) {
  Articles* list = GetArticlesListFromCurrentDoc();
  Article* a = list && box ? list->At(articlePos) : nullptr;
  ArticleBox* e = a ? HeldChain(a, box) : nullptr;
  if (!e) return 0;
  a->DeleteBox(e, true);
  verydirty();
  Destroyed(redraw);
  return 1;
}

template <class F>
ADWord W(F* f) {
  return reinterpret_cast<ADWord>(f);
}

}  // namespace

void NoticeRenamed(const Article* a) {
  struct {
    ADCallbackHeader header;
    int16_t id;
    Str255 name;
  } n{};
  n.id = int16_t(a->GetArticleId());
  std::memcpy(n.name, a->GetName(), size_t(a->GetName()[0]) + 1);
  if (gArticleBaseCbCode) ad::adaddendix_2501(-1, gArticleBaseCbCode + 1, &n, 0, 0);
}

const ADWord kArticleGroupFunctions[17] = {
    W(articleGetBoxForArticle),     W(articleGetBoxCountForArticle), W(articleGetArticlePositionFromName),
    W(articleGetArticleName),       W(articleCountArticles),         W(articleGetADHooksVers),
    W(articleAddArticle),           W(articleAddBoxForArticle),      W(articleSelectArticle),
    W(articleShowPalette),          W(articleRemoveBoxFromArticle),  W(articleRemoveArticle),
    W(articleSetArticleName),       W(articleGetArticlePosById),     W(articleGetArticleIdByPos),
    W(articleDisableMenu),          W(articleDeleteBoxFromArticle)};
