// The article group other plug-ins reach under 'VLOw', in slot order. Until
// the palette is there, the functions that work on a list answer as they do
// without a current list.
#include "articlepal/Globals.h"

namespace {

int32_t articleGetBoxForArticle(int32_t, int32_t) { return 0; }
int32_t articleGetBoxCountForArticle(int32_t) { return -1; }
int32_t articleGetArticlePositionFromName(const unsigned char*) { return -1; }
void articleGetArticleName(int32_t, unsigned char* name) {
  if (name) name[0] = 0;
}
int32_t articleCountArticles() { return -1; }
int32_t articleGetADHooksVers() { return 2; }
int32_t articleAddArticle(int32_t*, const unsigned char*, uint8_t) { return 0; }
int32_t articleAddBoxForArticle(int32_t, int32_t*, int32_t, uint8_t) { return 0; }
void articleSelectArticle(int32_t) {}
void articleShowPalette(uint8_t) {}
int32_t articleRemoveBoxFromArticle(int32_t, int32_t, uint8_t) { return 0; }
int32_t articleRemoveArticle(int32_t, uint8_t) { return 0; }
int32_t articleSetArticleName(int32_t, const unsigned char*, uint8_t) { return 0; }
int32_t articleGetArticlePosById(int32_t) { return -1; }
int32_t articleGetArticleIdByPos(int32_t) { return -1; }
void articleDisableMenu(uint8_t disable) {
  gMenuDisable = disable;
  if (disable && PaletteShown()) CloseArticlePalette();
}
int32_t articleDeleteBoxFromArticle(int32_t, int32_t, uint8_t) { return 0; }

template <class F>
ADWord W(F* f) {
  return reinterpret_cast<ADWord>(f);
}

}  // namespace

const ADWord kArticleGroupFunctions[17] = {
    W(articleGetBoxForArticle),     W(articleGetBoxCountForArticle), W(articleGetArticlePositionFromName),
    W(articleGetArticleName),       W(articleCountArticles),         W(articleGetADHooksVers),
    W(articleAddArticle),           W(articleAddBoxForArticle),      W(articleSelectArticle),
    W(articleShowPalette),          W(articleRemoveBoxFromArticle),  W(articleRemoveArticle),
    W(articleSetArticleName),       W(articleGetArticlePosById),     W(articleGetArticleIdByPos),
    W(articleDisableMenu),          W(articleDeleteBoxFromArticle)};
