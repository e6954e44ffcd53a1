// The article model: entries (ArticleBox), articles (Article), the articles
// of one document (Articles, which is the document's slug object) and the
// lists of all open documents (DocArticles). Entries name boxes by the host's
// unique id; box numbers are resolved afresh each time.
#pragma once

#include <cstdint>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"

class Article;
class Articles;
struct LinkData;

// The slug's numbers, big-endian as the host's slugs store them (a mark of
// 1); a slug of the other order is swapped to this form when read.
inline int32_t SlugGet32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
inline int16_t SlugGet16(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }
inline void SlugPut32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
}
inline void SlugPut16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}

// A short thrown by SaveToSlugHandle when the handle cannot grow: the host's
// memory error, caught where the host called in.
struct SlugMemoryError {
  int16_t code;
};

class SlugObject {
 public:
  SlugObject(int32_t owner, int16_t kind, uint32_t slugId);
  virtual ~SlugObject();
  SlugObject(const SlugObject&) = delete;
  SlugObject& operator=(const SlugObject&) = delete;

  virtual void GetSwapInfo(const char** name, const char** description, int16_t* version) = 0;
  // Swaps a slug in place when its mark says the other byte order; `length`
  // bounds every read and write.
  virtual void SwapSlugObjectData(Ptr data, int32_t length);
  virtual void ConvertSlugObjectData(int16_t version, Handle h) = 0;

  void SetupSwapInfo();
  // Reads the slug (swapped to this machine's order when needed); the handle
  // is kept and also returned, null when there is no slug.
  Handle GetSlugObjectData(Boolean* current);
  int32_t SaveSlugObjectData(Handle h, Boolean release);
  void DeleteSlugObjectData();
  void FillSlugRecInfo(uint8_t header[4]) const;
  void SetSlugHandle(Handle h, Boolean freeOld);
  Handle GetSlugHandle() const { return slug_; }

  // Callback 121.
  static int32_t SwapObjSlug(void* record);

 protected:
  int32_t owner_;
  Handle slug_ = nullptr;
  uint32_t slugId_;
  int16_t kind_;
  const char* swapName_ = nullptr;
  int16_t version_ = -1;
};

class ArticleBox {
 public:
  ArticleBox(Article* owner, int32_t box, const int32_t* uniqueId = nullptr);

  void SetUniqueID();
  void SetDefaults();
  void GetName(unsigned char* name) const;
  int32_t SetName(const unsigned char* name);
  int16_t GetDisplayIconID() const;
  void ShowInDoc(int32_t box = 0) const;
  void GetAbbrevContent(int16_t limit, unsigned char* out) const;
  void GetAbbrevBoxName(unsigned char* out) const { GetName(out); }
  // What the palette's box row `row` shows: its icon, and its name and
  // preview cut to `limit` characters; false when the row has no such cell.
  static bool GetIconIDFromRow(int32_t row, int16_t* icon);
  static bool GetAbbrevBoxNameFromRow(int32_t row, int16_t limit, unsigned char* out);
  static bool GetAbbrevContentFromRow(int32_t row, int16_t limit, unsigned char* out);
  // The palette row of the entry; a hidden entry's row is removed instead
  // (false).
  bool SetupRow(int32_t row) const;
  static void MyExtractFlName(const unsigned char* path, unsigned char* out);
  bool IsInTextChain(int32_t box) const;
  static bool CompareContent(const unsigned char* a, const unsigned char* b);
  int32_t GetDocRef() const;
  int32_t GetBoxID() const;
  void SetBoxID(int32_t box);
  bool IsHidden() const { return hidden_ != 0; }
  void SetHiddenAttr(bool hidden) { hidden_ = hidden ? 1 : 0; }
  int32_t GetUniqueID() const { return uniqueId_; }
  Article* GetArticle() const { return owner_; }

 private:
  void GetTextPreview(int32_t box, int16_t limit, unsigned char* out) const;

  Article* owner_;
  int32_t boxId_ = 0;
  uint8_t reserved_ = 0;
  uint8_t hidden_ = 0;
  int32_t uniqueId_ = 0;
};

class Article {
 public:
  Article(Articles* owner, int32_t id = 0);
  // From a stored record (current or older form) of `length` bytes at most;
  // *used gets the bytes the record took, 0 when it does not fit.
  Article(Articles* owner, const uint8_t* record, int32_t length, bool current, int32_t* used);
  ~Article();
  Article(const Article&) = delete;
  Article& operator=(const Article&) = delete;

  void SetName(const unsigned char* name);
  void SetNameQuiet(const unsigned char* name);  // without marking the document changed
  const unsigned char* GetName() const { return name_; }
  int32_t GetArticleId() const { return id_; }
  Articles* GetArticles() const { return owner_; }
  bool Expanded() const { return expanded_ != 0; }
  void SetExpanded(bool e) { expanded_ = e ? 1 : 0; }
  int32_t Count() const { return int32_t(boxes_.size()); }
  ArticleBox* BoxAt(int32_t pos) const;
  const std::vector<ArticleBox*>& Boxes() const { return boxes_; }

  // -1 when nothing was added.
  int32_t AddBox(int32_t box, int32_t pos);
  int32_t AddBox(ArticleBox* entry, int32_t pos);
  void DeleteBox(ArticleBox* entry, bool destroy);
  void DeleteBoxAtPos(int32_t pos, bool destroy);
  int32_t FindBoxPos(int32_t box, bool* found) const;
  int32_t FindBoxPos(const ArticleBox* entry, bool* found) const;
  ArticleBox* GetArticleBox(int32_t box) const;
  // Replaces a text box by its chain's first box, showing the notices; false
  // when the box must not be added.
  bool CheckBoxForAdd(int32_t* box) const;
  void RemoveBox(int32_t box, bool plain);
  void HideBox(int32_t uniqueId, bool hidden);
  // Moves an entry one place up or down, keeping it; false at either end.
  bool MoveArticleBox(ArticleBox* entry, bool up);
  // Appends the stored record; throws SlugMemoryError.
  void SaveToSlugHandle(Handle h) const;
  // Palette rows: the article's, and its shown entries' when expanded,
  // inserted from `at`; answers the row after them.
  int32_t LoadIntoPalette(int32_t at) const;
  void SetupRow(int32_t row) const;
  // The article's row at `row` closes over or opens onto its entries' rows.
  void Collapse(int32_t row);
  void Expand(int32_t row);
  int32_t VisibleCount() const;  // the entries that are not hidden

 private:
  std::vector<ArticleBox*> boxes_;
  Articles* owner_;
  Str255 name_{};
  uint8_t expanded_ = 1;
  int32_t id_ = 0;
};

class Articles : public SlugObject {
 public:
  Articles();
  explicit Articles(int16_t docId);  // built from the document's slug
  ~Articles() override;

  void GetSwapInfo(const char** name, const char** description, int16_t* version) override;
  void ConvertSlugObjectData(int16_t, Handle) override {}

  static int32_t GetFirstBox(int32_t box);
  static int32_t GetTextChainLen(int32_t box);

  int32_t Count() const { return int32_t(articles_.size()); }
  Article* At(int32_t pos) const;
  // Adds a new article (with the default name) or the one given, its name
  // made unique, at the end; null when it cannot be added.
  Article* AddArticle(Article* article = nullptr);
  // Inserts without any name check.
  Article* AddArticle(Article* article, int32_t pos);
  void DeleteArticle(Article* article, bool destroy);
  // Moves an article to another place (no deletion notice); false when
  // either place is outside the list.
  bool MoveArticle(Article* article, int32_t to);
  void DeleteArticleAtPos(int32_t pos, bool destroy);
  Article* GetArticleByID(int32_t id) const;
  bool ArticleNameExists(const unsigned char* name, const Article* leaveOut) const;
  int32_t FindArticlePos(const Article* article) const;
  bool MakeUniqueArticleName(const Article* article, unsigned char* name) const;
  static bool EmptyName(const unsigned char* name);
  void HideBox(int32_t uniqueId, bool hidden);
  void RemoveBox(int32_t box, int16_t listControl, bool plain);
  void ChangeBoxType(int16_t listControl, int32_t oldBox, int32_t newBox);
  void ChangeBoxName(int16_t listControl, int32_t box);
  bool CheckArticleBoxPresent(int32_t box) const;
  // After the host linked or unlinked two text boxes: the entries follow the
  // joined chain, and the open palette's rows the new chains.
  void LinkItem(const LinkData& link, int16_t listControl);
  void UnlinkItem(const LinkData& link, int16_t listControl);
  void SaveSlug();
  void LoadIntoPalette() const;  // appends the rows of every article
  void UpdateContent() const;    // rebuilds the box rows whose preview or name changed
  int32_t ArticleRow(const Article* article) const;  // its palette row, -1 for none
  // The palette row of a shown entry, -1 when it has none (hidden, or its
  // article collapsed).
  int32_t GetArticleBoxRowIndex(const ArticleBox* entry) const;
  int16_t GetDocID() const { return docId_; }
  void SetDocID(int16_t id) { docId_ = id; }

 private:
  void BuildFromSlug(Handle h, bool current);

  std::vector<Article*> articles_;
  int16_t docId_ = -1;
};

class DocArticles {
 public:
  DocArticles() = default;
  ~DocArticles();
  DocArticles(const DocArticles&) = delete;
  DocArticles& operator=(const DocArticles&) = delete;

  int16_t CreateNewArticles(int16_t docId);
  bool AddDocArticles(Articles* list);
  bool DeleteDocArticles(int16_t docId, bool destroy);
  Articles* FindDocArticles(int16_t docId) const;
  Articles* GetCurArticles() const;
  // The palette's list.
  void SetDocArticles(Articles* list) { palette_ = list; }
  Articles* PaletteArticles() const { return palette_; }

 private:
  std::vector<Articles*> lists_;
  Articles* palette_ = nullptr;
};

extern int32_t sArticleNum;

bool DocumentValid(int16_t docId);
Articles* GetArticlesListFromCurrentDoc();
bool BoxCanBeAdded(int32_t box);
bool IsParentAlreadyAdded(int32_t box);
bool IsChildAlreadyAdded(int32_t box);
int16_t InitDocArticles();
int16_t CurrentDocNumber();  // addoc 507, -1 for none

// Callbacks 46, 47, 107, 632 and 952.
int32_t openCallback(void* record);
int32_t closeCallback(void* record);
int32_t newCallback(void* record);
int32_t doccreateCallback(void* record);
int32_t savePrepCallback(void* record);
