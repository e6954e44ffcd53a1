// Tagging rules: for a DTD, named rule sets (HintSet), in each the rules
// (HintRule) of some elements (Hint). Content rules (ContentHint) match text
// by style sheet, colour, font, size and type style, or picture content;
// article, text box and picture box rules are kept and copied only. Strings
// are length-byte strings in the plug-in's 8-bit encoding, cut to their
// field's capacity.
#pragma once

#include <cstdint>

#include <xercesc/util/XercesDefs.hpp>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "support/ArrayOfPtrsTo.h"
#include "support/U16String.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/WAPCB.h"

XERCES_CPP_NAMESPACE_BEGIN
class AttributeList;
XERCES_CPP_NAMESPACE_END

class CFDTreeCtrl;
class Doc;
class Hint;
class TCRow;

class HintRule {
 public:
  HintRule() = default;
  HintRule(const HintRule&) = delete;
  HintRule& operator=(const HintRule&) = delete;
  virtual ~HintRule() = default;
  // The preference record: blocks of a BytesArray, the base's first.
  virtual Handle SavePrefs(const Hint* owner) const;
  virtual void ReadPrefs(char** record, Hint* owner);
  virtual int16_t GetHintType() const = 0;
  virtual HintRule* Multiply() const = 0;
  virtual void ExtractDlgSettings() = 0;
  virtual void SetDlgSettings() = 0;
  virtual void MakePI() = 0;
  virtual void CalcWeight() = 0;
  virtual bool IsEmpty() = 0;

  // Computed on first use (-1: not yet); kept once known or read.
  int16_t GetWeight();
  void SetWeight(int16_t weight) { mWeight = weight; }
  void CopySettings(HintRule* to) const;
  Hint* GetHint() const { return mHint; }
  void SetHint(Hint* hint) { mHint = hint; }

 protected:
  Hint* mHint = nullptr;
  int16_t mWeight = -1;
};

// The rules of one element.
class Hint : public ArrayOfPtrsTo<HintRule> {
 public:
  explicit Hint(DTDElement* element) : ArrayOfPtrsTo<HintRule>(true), mElement(element) {}
  // From a workspace file; no element when the DTD lacks the name.
  Hint(DTDTree* tree, XERCES_CPP_NAMESPACE::AttributeList& list);
  void MakePI();
  DTDElement* GetDTDElement() const { return mElement; }
  // Appends and makes this the rule's owner.
  void AddRule(HintRule* rule);
  Hint* Multiply() const;

 private:
  DTDElement* mElement;
};

class HintSet : public ArrayOfPtrsTo<Hint> {
 public:
  HintSet() : ArrayOfPtrsTo<Hint>(true) { SetDefaults(); }
  HintSet(DTDTree* tree, XERCES_CPP_NAMESPACE::AttributeList& list);
  void MakePI();
  void SetDefaults();
  void SetName(const uint8_t* name);  // cut to 63 characters
  const uint8_t* GetName() const { return mName; }
  void SetDTDTree(DTDTree* tree) { mTree = tree; }
  DTDTree* GetDTDTree() const { return mTree; }
  void AddHint(Hint* hint) { AddArrayItem(hint); }
  Hint* FindHint(DTDElement* element) const;
  HintSet* Multiply() const;
  // Takes over the other set's name and copies of its hints; keeps the tree.
  void Update(HintSet* other);
  // Rebuilds the hint list from the rows' hints (depth first), without
  // deleting the hints it held.
  void SaveFromTree(CFDTreeCtrl* tree);
  void SaveFromTree(TCRow* row);

 private:
  uint8_t mName[64];
  DTDTree* mTree;
};

class DTDHint : public ArrayOfPtrsTo<HintSet>, public WAPCB {
 public:
  DTDHint() : ArrayOfPtrsTo<HintSet>(true) { SetDefaults(); }
  DTDHint(DTDTree* tree, XERCES_CPP_NAMESPACE::AttributeList& list);
  void SetDefaults();
  // The new set's id (the count before) goes to id when given.
  void AddSet(HintSet* set, long* id);
  HintSet* FindSetByID(long id) const;
  long GetHintSetID(HintSet* set) const;  // -2 when the set is not here
  long GetDefHintSetID() const { return mDefSetID; }
  void SetDefHintSetID(long id) { mDefSetID = id; }
  void SetDTDTree(DTDTree* tree) { mTree = tree; }
  DTDTree* GetDTDTree() const { return mTree; }
  fdlgid GetDialogID() const { return mDialogID; }
  void SetDialogID(fdlgid id) { mDialogID = id; }
  DTDHint* Multiply() const;

  // Whether no set other than `set` (which may be null) has the name.
  bool ValidateSetName(const uint8_t* name, HintSet* set) const;
  // Replaces name (a 64-byte buffer) by the first free one.
  void MakeUniqueSetName(uint8_t* name, bool duplicate) const;
  static void CreateDuplicateName(uint8_t* name);
  static bool StrCmpEnd(const uint8_t* a, const uint8_t* b);
  // The characters from the end back to and including the last space (all
  // when there is none) into out.
  static void GetStrFromBack(const uint8_t* s, uint8_t* out);
  static bool AllDigits(const uint8_t* s);

  // Replace "^n" in text (a length-byte string in a buffer of size bytes);
  // the number of bytes used.
  static long SubstituteToken(uint8_t* text, long size, long n, const uint8_t* value);
  static long substitutetokenlim(uint8_t* text, long size, long n, const uint8_t* value);

  // Appends the rules to the export in progress; any failure is -108.
  void MakePI(Doc* doc);
  // The rules dialog over a copy of the workspace's rules, written back on OK.
  void DoEdit(Doc* doc);

  enum { TAB_BLANK_INDX = 0, TAB_CONTENT_INDX = 1 };
  // The rules dialog, the set dialog and its pages.
  long EditDocHintsWAP(fdwapparamrec* rec);
  bool EditHintSet(HintSet* set, bool isNew, long row);
  long EditHintSetWAP(fdwapparamrec* rec);
  long BlankTabWAP(fdwapparamrec* rec);
  long ContentTabWAP(fdwapparamrec* rec);
  // The set dialog's rule list.
  long LoadHintRules(Hint* hint);
  void SaveRulesList(Hint* hint);
  void SetupRule(long row);
  void SaveRuleSettings(long row);
  void DisplayRuleString(const uint8_t* text);
  void SetRuleSetButtonStates(TCRow* row);
  void UpdateTreeColTextFace(CFDTreeCtrl* tree, DTDElement* element, bool bold, short face, long column);
  // The content page (the current dialog).
  static void SetDefaultContentCheckBoxes();
  static void HandleContentCheckBoxes();
  static void GetContentDisplayStr(uint8_t* text);
  static void CleanupStyleDisplayStr(uint8_t* text);
  static void SetButtonStates(long state);

 private:
  DTDTree* mTree;
  long mDefSetID;
  fdlgid mDialogID;
};

// The rule kinds.
class ArticleHint : public HintRule {
 public:
  ArticleHint();
  ArticleHint(Hint* owner, XERCES_CPP_NAMESPACE::AttributeList& list);
  Handle SavePrefs(const Hint* owner) const override;
  void ReadPrefs(char** record, Hint* owner) override;
  int16_t GetHintType() const override { return 1; }
  HintRule* Multiply() const override;
  void ExtractDlgSettings() override;
  void SetDlgSettings() override;
  void MakePI() override;
  void CalcWeight() override { mWeight = 0; }
  bool IsEmpty() override { return mKind == 0 && mName[0] == 0; }

  uint8_t mKind;
  uint8_t mName[256];
  int16_t mNameLanguage;
};

class TextBoxHint : public HintRule {
 public:
  TextBoxHint();
  TextBoxHint(Hint* owner, XERCES_CPP_NAMESPACE::AttributeList& list);
  Handle SavePrefs(const Hint* owner) const override;
  void ReadPrefs(char** record, Hint* owner) override;
  int16_t GetHintType() const override { return 3; }
  HintRule* Multiply() const override;
  void ExtractDlgSettings() override;
  void SetDlgSettings() override;
  void MakePI() override;
  void CalcWeight() override { mWeight = 0; }
  bool IsEmpty() override { return mName[0] == 0; }

  uint8_t mKind;
  uint8_t mName[51];
  int16_t mNameLanguage;
};

class PictBoxHint : public HintRule {
 public:
  PictBoxHint();
  PictBoxHint(Hint* owner, XERCES_CPP_NAMESPACE::AttributeList& list);
  Handle SavePrefs(const Hint* owner) const override;
  void ReadPrefs(char** record, Hint* owner) override;
  ~PictBoxHint() override { delete mFileName; }
  int16_t GetHintType() const override { return 2; }
  HintRule* Multiply() const override;
  void ExtractDlgSettings() override;
  void SetDlgSettings() override;
  void SetAddFileNameDlgSettings();
  void MakePI() override;
  void CalcWeight() override { mWeight = 0; }
  bool IsEmpty() override { return mName[0] == 0; }

  uint8_t mKind;
  uint8_t mName[51];
  int16_t mNameLanguage;
  U16String* mFileName;  // owned, may be absent
};

enum : uint16_t {
  kStyleSheetCriterion = 0x8000,
  kColourCriterion = 0x4000,
  kFontCriterion = 0x2000,
  kSizeCriterion = 0x1000,
  kTypeStyleCriterion = 0x0800,
  kCountedCriterion = 0x0400,
  kPictureContent = 0x0200,
};

struct ContentTypesRec {
  uint16_t bits;
};

// Thirteen 2-bit states from the top of byte 0 down: 1 the style must be
// there, 0 it must not, 2 and 3 it is not tested.
struct TypeStyleRec {
  uint8_t bytes[4];
  int State(int k) const { return (bytes[(k - 1) / 4] >> (6 - 2 * ((k - 1) % 4))) & 3; }
  void SetState(int k, int state) {
    const int shift = 6 - 2 * ((k - 1) % 4);
    uint8_t& b = bytes[(k - 1) / 4];
    b = uint8_t((b & ~(3 << shift)) | ((state & 3) << shift));
  }
};
static_assert(sizeof(TypeStyleRec) == 4 && sizeof(ContentTypesRec) == 2);

class ContentHint : public HintRule {
 public:
  ContentHint() { SetContentHintDefaults(); }
  ContentHint(Hint* owner, XERCES_CPP_NAMESPACE::AttributeList& list);
  Handle SavePrefs(const Hint* owner) const override;
  void ReadPrefs(char** record, Hint* owner) override;
  void SetContentHintDefaults();
  int16_t GetHintType() const override { return 256; }
  HintRule* Multiply() const override;
  // From and into the content page (the current dialog).
  void ExtractDlgSettings() override;
  void SetDlgSettings() override;
  void MakePI() override;
  void CalcWeight() override;
  bool IsEmpty() override { return mContentTypes.bits == 0; }

  bool HasPicture() const { return mContentTypes.bits & kPictureContent; }
  void SetUsePicture(bool on);
  uint8_t DoParagraphBreak() const { return mParagraphBreak; }
  // Whether the text of a run of the current story (its character and
  // paragraph style references) in box matches.
  bool MatchConfig(long box, unsigned long charStyle, unsigned long paraStyle);

  // The style word bit state k (2 to 13) tests; state 1 tests a word of 0.
  static uint16_t StyleBit(int k);

  ContentTypesRec mContentTypes;
  uint8_t mStyleSheetName[64];
  int16_t mStyleSheetLanguage;
  uint8_t mParagraphStyle;
  uint8_t mParagraphBreak;
  uint8_t mColourName[64];
  int16_t mColourLanguage;
  RGBColor mColour;
  int16_t mFont;
  uint8_t mFontName[256];
  int32_t mSize;
  TypeStyleRec mTypeStyle;
  int16_t mSpare;
};

namespace Hints {
// Asks for a DTD file and loads it; a DTD whose document element cannot be
// satisfied is refused (error 24). The caller owns the tree.
bool GetDTD(DTDTree*& tree, uint8_t* loaded);

// Lists of the current dialog whose rows are sorted by text.
// Inserts a row per set at its alphabetical place within first..last
// (last grows by one per row) with the set as its data; selects the current
// set's row. count: the rows made; true when a row was selected.
bool LoadDTDHintSets2list(long list, DTDHint* hints, long first, long last, long& count);
// The row before which name goes among rows first..last (after its equals).
long CalcAlphaInsertPos(const uint8_t* name, long list, long first, long last);
// The three items follow whether the list has a selection.
void SetEditHintsWAPButtonState(long list, long item1, long item2, long item3);
void DeleteList(long list);
void ReportNotYetImplemented(short index);

// Row texts and data of those lists: the text in the row's line record
// (with a kind), the data a pointer-sized value.
void SetRowText(long list, long row, const uint8_t* text, long kind = 0);
// Gives the row a line record, releasing the one it had; DeleteList
// releases the records of the lines it deletes.
void SetRowRecord(long list, long row, ADWord record);
void GetRowText(long list, long row, uint8_t* text);
void SetRowData(long list, long row, const void* data);
void* GetRowData(long list, long row);
long GetSelectedRow(long list);
long CountRows(long list);
}  // namespace Hints
