// The tag content editor of the workspace window: the edit field below the
// tree shows the selected row's item content or attribute value; attributes
// whose type names a set of values (IDs, entities, notations, enumerations)
// show one line per value with a radio button or check box image in front.
// Edits go back into the item or attribute, and every row's content column
// shows the first bytes of its content.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"

namespace {

// Both list IDs are bases: ResString adds langid before reading, so a new text needs an entry at
// the same index in each language's list.
constexpr int16_t kMenuList = 21000, kNoValueList = 21400;
constexpr int16_t kDefaultLabel = 21, kFreeEntryLabel = 40;
constexpr int16_t kFirstListImage = 20215;  // check box on, off, radio on, off
enum : int { kCheckOn = 0, kCheckOff = 1, kRadioOn = 2, kRadioOff = 3 };
// The cut at 200 bytes leaves room for the three dots within a Pascal string: 200 + 3 = 203, below
// the 255 a length byte can hold.
constexpr long kAbbreviation = 200;
// A Pascal string: the leading 0x0A is the length, 10, and must match the number of underscores
// behind it.
const unsigned char kPlaceholder[] = "\x0A__________";
constexpr uint32_t kClickFlag = 0x40000;

bool SingleChoice(uint16_t type) {
  return type == kAttIDREF || type == kAttENTITY || type == kAttNOTATION || type == kAttEnumeration;
}
bool MultipleChoice(uint16_t type) { return type == kAttIDREFS || type == kAttENTITIES; }
bool References(uint16_t type) { return type == kAttIDREF || type == kAttIDREFS; }
// A range test on the numeric values, so it depends on the order of the kAtt constants;
// renumbering them would change which types get here.
bool ReferenceOrEntity(uint16_t type) { return type >= kAttIDREF && type <= kAttENTITIES; }
bool OpenKind(uint16_t kind) { return kind == kDefImplied || kind == kDefRequired || kind == kDefValue; }

// Whether the list starts with the no-value (or default) line.
bool HasFirstLine(const XMLAttribute* a) {
  const uint16_t type = a->GetType(), kind = a->GetDefValType();
  if (ReferenceOrEntity(type)) return OpenKind(kind);
  return kind == kDefImplied || kind == kDefValue;
}
bool HasDefaultTextLine(const XMLAttribute* a) {
  return ReferenceOrEntity(a->GetType()) && a->GetDefValType() == kDefValue && a->GetDefValData();
}
// Decides between a list and plain text for both ShowTagContent and WriteAttribute; they must
// agree, or the field would be read in another form than it was filled. A notation without
// declared names and a fixed reference or entity attribute are shown as plain text.
bool HasList(const XMLAttribute* a) {
  const uint16_t type = a->GetType();
  if (type == kAttNOTATION) return a->GetTypeData() && a->GetTypeData()->CountArrayItems() > 0;
  if (ReferenceOrEntity(type)) return a->GetDefValType() != kDefFixed;
  return type == kAttEnumeration;
}

std::string Bytes(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }
// Converts a copy, so the caller's string keeps its own encoding.
std::string Bytes(const U16String* s) {
  if (!s) return {};
  U16String c(*s);
  c.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
}
std::string PString(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// GetIndString looks in the current resource file, hence the switch before the read. The index
// counts from 1.
std::string ResString(int16_t list, int16_t index) {
  SetResourceFile current(Preferences::GetADResFNum());
  Str255 s;
  GetIndString(s, int16_t(list + langid), index);
  return PString(s);
}

// A new handle with the bytes; null for none (a cleared value).
Handle NewValue(const std::string& bytes) {
  // Empty bytes and "no value" become the same null handle, which is how store({}) clears an
  // attribute. A failed allocation is thrown as int16_t, the type SetTagContentFromEditBox
  // catches. The caller owns the handle.
  if (bytes.empty()) return nullptr;
  Handle h = nullptr;
  if (const OSErr e = PtrToHand(bytes.data(), &h, Size(bytes.size()))) throw int16_t(e);
  return h;
}

// Runs of white space give no empty tokens: "a  b " becomes {"a", "b"}.
std::vector<std::string> Tokens(const std::string& value) {
  std::vector<std::string> out;
  std::string token;
  for (const char c : value) {
    // The cast through uint8_t keeps bytes from 0x80 up from being sign-extended into unrelated
    // 16-bit characters.
    if (XMLValidate::isPlatS(char16_t(uint8_t(c)))) {
      if (!token.empty()) out.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) out.push_back(token);
  return out;
}

// The window's port current and the dialog's update bracket open while the
// editor works on the field.
class EditorScope {
 public:
  // The port is saved before it is changed, and the destructor undoes both steps in reverse order:
  // first the bracket, then the port. Without a dialog no bracket is opened and none is closed.
  EditorScope(fdlgid dialog, WindowRef window) : mDialog(dialog) {
    GetPort(&mPort);
    if (window) SetPort(GetWindowPort(window));
    if (mDialog) ad::adfdcore_2084(mDialog);
  }
  // A copy would close the update bracket and restore the port a second time.
  EditorScope(const EditorScope&) = delete;
  EditorScope& operator=(const EditorScope&) = delete;
  ~EditorScope() {
    if (mDialog) ad::adfdcore_2085(0);
    SetPort(mPort);
  }

 private:
  fdlgid mDialog;
  GrafPtr mPort = nullptr;
};

// The auxiliary data is an untyped number: an XMLItem for a tree row, an XMLAttribute for a
// property row. IsPropertyRow must be asked before the cast, and exactly one of ItemOf and
// AttributeOf can answer for a row.
XMLItem* ItemOf(TCRow* row) {
  return row && !row->IsPropertyRow() ? reinterpret_cast<XMLItem*>(row->GetAuxData()) : nullptr;
}
XMLAttribute* AttributeOf(TCRow* row) {
  return row && row->IsPropertyRow() ? reinterpret_cast<XMLAttribute*>(row->GetAuxData()) : nullptr;
}

}  // namespace

// Line feed, vertical tab, form feed and carriage return (10 to 13) end an abbreviation, and so
// does 7; a tab (9) does not.
bool StopAbbrevChar(const unsigned char& c) { return c == 7 || (c >= 10 && c <= 13); }

Doc::ListImages::~ListImages() {
  for (CIcon**& icon : icons)
    if (icon) CFDTreeCtrl::MyDisposeCIcon(icon);
}

// Loads an image on first use and then hands out the same handle each time. ListField relies on
// that: it tells on from off by comparing handles. A failed load stays null and is tried again at
// the next call.
Handle Doc::ListImages::Get(int which) {
  if (!icons[which]) {
    SetResourceFile current(Preferences::GetADResFNum());
    icons[which] = CFDTreeCtrl::MyGetCIcon(int16_t(kFirstListImage + which));
  }
  return reinterpret_cast<Handle>(icons[which]);
}

// Takes ownership of both controls: a control that is replaced is deleted, and comparing the
// pointers first keeps an attach of the same control from destroying it. The row makers capture
// this, so the tree control must not call them once the Doc is gone.
void Doc::AttachWindowControls(fdlgid dlg, WindowRef win, VEdit* field, CFDTreeCtrl* tree, long contentColumn) {
  dialog = dlg;
  window = win;
  if (field != editField) delete editField;
  editField = field;
  if (tree != treeCtrl) delete treeCtrl;
  treeCtrl = tree;
  if (treeCtrl) {
    treeCtrl->SetChildRowMaker([this](TCRow* row) { MakeChildRows(row, false); });
    treeCtrl->SetTailRowMaker([this](TCRow* row, TCRow* last, long n) { return MakeTailRows(row, last, n); });
    treeCtrl->SetTailMeasurer([this](TCRow* row, TCRow* last) { return MeasureTailRows(row, last); });
  }
  tagContentStrID = contentColumn;
}

// --- showing ------------------------------------------------------------------------

namespace {

// All lines are collected with their states before the field is touched, because the offsets, the
// selection and the free entry depend on the whole list.
struct ListLine {
  std::string text;
  bool on = false;
  long labelLength = 0;  // bytes shown bold (the first line's and the free entry's label)
  bool freeEntry = false;
};

}  // namespace

// Fills the field in one of four ways: empty, an item's styled text, an attribute's plain value,
// or a list. Each way ends by clearing the modify mark, so that filling the field is not later
// written back as if it were an edit.
void Doc::ShowTagContent(TCRow* row) {
  EditorScope scope(dialog, window);
  // Set even when there is no field; VEStyleClick finds the attribute to work on through it.
  tagContentRow = row;
  VEdit* f = editField;
  if (!f) return;
  // A free entry still being edited is left first: the engine would later
  // put its placeholder and saved flags into the new content.
  if (f->GetVEHandle() && veisedititem() && vecurrentfield() == f->GetVEHandle()) veresetedititem(f->GetVEHandle());
  // The field may still be a list with name checking from the row shown before, so both are reset
  // here; the branches below switch on what the new row needs.
  f->MakeEditControl();
  f->DisableXMLNameValidation();
  if (!row || !row->GetAuxData()) {
    f->SetText(nullptr, 0, true);
    f->SetContentModify(false);
    return;
  }
  if (XMLItem* item = ItemOf(row)) {
    if (item->GetTagContent())
      f->SetTextStyle(item->GetTagContent(), item->GetTagContentRun(), 0);
    else
      f->SetText(nullptr, 0, true);
    f->SetContentModify(false);
    return;
  }
  XMLAttribute* a = AttributeOf(row);
  const uint16_t type = a->GetType();
  if (!HasList(a)) {
    f->SetText(a->GetValue(), 0, true);
    // The checks build on each other: an ID takes a name, NMTOKEN and NMTOKENS add the further
    // name characters, and NMTOKENS alone also takes white space between its tokens.
    if (type == kAttID || type == kAttNMTOKEN || type == kAttNMTOKENS) {
      f->EnableXMLName(true);
      if (type != kAttID) f->EnableXMLNameChar(true);
      if (type == kAttNMTOKENS) f->EnableXMLSpace(true);
    }
    f->SetContentModify(false);
    return;
  }

  const std::string value = Bytes(a->GetValue());
  // A null handle means the attribute has no value of its own; that lights the first line and
  // keeps all choices off.
  const bool own = a->GetValue() != nullptr;
  std::vector<ListLine> lines;
  bool firstOn = false, defaultOn = false;
  if (HasFirstLine(a)) {
    ListLine first;
    if (a->GetDefValType() == kDefValue) {
      first.text = ResString(kMenuList, kDefaultLabel) + ": ";
      first.labelLength = long(first.text.size());
      first.text += Bytes(a->GetDefValData());
    } else {
      first.text = ResString(kNoValueList, 1);
      first.labelLength = long(first.text.size());
    }
    first.on = firstOn = !own || a->IsDefaultValue();
    lines.push_back(first);
    if (HasDefaultTextLine(a)) {
      ListLine def;
      def.text = Bytes(a->GetDefValData());
      // Lit only when the first line is not, so that at most one of the two default lines is on;
      // either of them also keeps the choices below off.
      def.on = defaultOn = !firstOn && a->IsValueDefault();
      lines.push_back(def);
    }
  }
  // The choices come from three places: the IDs known in the XML tree, the general entities the
  // DTD declares, or the names in the attribute's own declaration.
  std::vector<std::string> choices;
  if (References(type)) {
    if (xml)
      for (int32_t i = 0; i < xml->GetIDREFS()->CountArrayItems(); ++i)
        choices.push_back(Bytes(xml->GetIDREFS()->GetAt(i)));
  } else if (type == kAttENTITY || type == kAttENTITIES) {
    if (dtd)
      for (GDecl* g : dtd->GetGEDecls()) choices.push_back(Bytes(g->GetName()));
  } else if (ArrayOfPtrsTo<U16String>* values = a->GetTypeData()) {
    for (int32_t i = 0; i < values->CountArrayItems(); ++i) choices.push_back(Bytes(values->GetAt(i)));
  }
  const std::vector<std::string> tokens = MultipleChoice(type) ? Tokens(value) : std::vector<std::string>();
  bool matched = false;
  for (const std::string& c : choices) {
    ListLine line;
    line.text = c;
    if (!firstOn && !defaultOn && own) {
      if (MultipleChoice(type))
        line.on = std::count(tokens.begin(), tokens.end(), c) == 1;
      else
        line.on = c == value;
    }
    matched |= line.on;
    lines.push_back(line);
  }
  if (References(type)) {
    ListLine free;
    free.freeEntry = true;
    free.text = ResString(kMenuList, kFreeEntryLabel) + ": ";
    free.labelLength = long(free.text.size());
    // For IDREF the free entry takes what the list does not offer: with IDs s1 and s2, the value
    // "s1" lights its line and leaves the placeholder here, while "x9" matches nothing, so it is
    // shown and lit here. For IDREFS the entry repeats the whole value, including the tokens
    // already checked above; WriteAttribute drops the repeats.
    free.on = own && !a->IsDefaultValue() && !firstOn && !defaultOn && !(type == kAttIDREF && matched);
    const bool empty = a->IsValueDefault() || (type == kAttIDREF && matched) || !own;
    free.text += empty ? PString(kPlaceholder) : value;
    f->SetEditItemEmpty(empty);
    f->SetEditItemEmptyStr(kPlaceholder);
    lines.push_back(free);
  }

  // The text, then the styles and images line by line from the last.
  std::string text;
  // Byte offsets of the lines, with one byte counted for each return: lines "No" and "ab" start at
  // 0 and 3.
  std::vector<long> starts;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\r';
    starts.push_back(long(text.size()));
    text += lines[i].text;
  }
  f->MakeListControl();
  Handle h = NewValue(text);
  f->SetText(h, 0, false);
  if (h) DisposeHandle(h);
  const bool check = MultipleChoice(type);
  long selection = -1;
  // Going backwards keeps the offsets in starts valid, since an image put in front of a line moves
  // only what lies behind it. For the same reason a line's styles are set before its image.
  for (size_t i = lines.size(); i-- > 0;) {
    const ListLine& l = lines[i];
    const long start = starts[i];
    if (l.freeEntry) {
      VESTYLEREC edit{};
      edit.face = int16_t(VEFACE_NOBREAK);
      edit.flags = VESF_EDITITEM;
      // VESF_EDITITEM marks the text behind the label as the part that can be typed into;
      // VEStyleClick tests the same flag to tell a click there from a click on a list line.
      f->SetStyleAtPos(start + l.labelLength, start + long(l.text.size()), edit, long(VEFACE_NOBREAK) | VESF_EDITITEM);
    }
    if (l.labelLength && (l.freeEntry || i == 0)) {
      VESTYLEREC label{};
      label.face = 2;
      f->SetStyleAtPos(start, start + l.labelLength, label, 2);
    }
    f->SetSelect(start, start, false);
    f->InsertImage(listImages.Get(check ? (l.on ? kCheckOn : kCheckOff) : (l.on ? kRadioOn : kRadioOff)), 0, 11, 11,
                   4, 1);
    if (l.on && selection < 0) selection = long(i);
  }
  f->SetSelect(0, 0, false);
  const long freeLines = References(type) ? 1 : 0;
  // With nothing lit the index falls on the free entry if there is one (five lines give 5 - 1 =
  // 4), and otherwise one past the last line.
  f->SetListSelection(selection >= 0 ? selection : long(lines.size()) - freeLines);
  f->Redraw(true);
  f->SetContentModify(false);
}

// --- the list lines ---------------------------------------------------------------

namespace {

// The lines of a list field and the images in front of them.
class ListField {
 public:
  // The lit state lives only in the images, so the four handles must be the ones ShowTagContent
  // inserted, that is, those from listImages.
  ListField(VEdit* field, Handle checkOn, Handle checkOff, Handle radioOn, Handle radioOff)
      : f(field), mCheckOn(checkOn), mCheckOff(checkOff), mRadioOn(radioOn), mRadioOff(radioOff) {}
  long Count() const { return f->GetListItemCount(); }
  long Start(long line) const {
    long start = 0, end = 0;
    f->GetListItemOffset(line, start, end);
    return start;
  }
  bool HasImage(long line) const { return f->GetImageAtPos(Start(line), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }
  bool On(long line) const {
    Handle picture = nullptr;
    if (!f->GetImageAtPos(Start(line), &picture, nullptr, nullptr, nullptr, nullptr, nullptr)) return false;
    return picture && (picture == mCheckOn || picture == mRadioOn);
  }
  // Sets the image's state, keeping its kind (check box or radio button).
  void Set(long line, bool on) {
    // The present image decides the kind: whatever is not one of the two check box handles is
    // treated as a radio button. A line without an image is left alone, and an unchanged state
    // causes no call to the field.
    Handle picture = nullptr;
    const long start = Start(line);
    if (!f->GetImageAtPos(start, &picture, nullptr, nullptr, nullptr, nullptr, nullptr)) return;
    const bool check = picture == mCheckOn || picture == mCheckOff;
    Handle next = check ? (on ? mCheckOn : mCheckOff) : (on ? mRadioOn : mRadioOff);
    if (next != picture) f->SetImageAtPos(start, &next, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  std::string Text(long line) const {
    Handle h = f->GetListItemText(line);
    std::string s = Bytes(h);
    if (h) DisposeHandle(h);
    return s;
  }
  // The free entry: the last line with an image.
  long FreeLine() const {
    // Without any image the answer is -1, which equals no line index, so comparisons with it
    // simply fail.
    for (long i = Count(); i-- > 0;)
      if (HasImage(i)) return i;
    return -1;
  }

 private:
  VEdit* f;
  Handle mCheckOn, mCheckOff, mRadioOn, mRadioOff;
};

}  // namespace

// Changes only the images in front of the lines, not the attribute. SetTagContentFromEditBox later
// reads the images to learn the value, so the rules about which lines may be lit together are
// enforced here.
void Doc::VEStyleClick(StyleClickRec* click) {
  XMLAttribute* a = AttributeOf(tagContentRow);
  VEdit* f = editField;
  if (!click || !a || !f || a->GetDefValType() == kDefFixed) return;
  const uint16_t type = a->GetType();
  ListField list(f, listImages.Get(kCheckOn), listImages.Get(kCheckOff), listImages.Get(kRadioOn),
                 listImages.Get(kRadioOff));
  // Images change only in a modifiable field.
  const bool setModifiable = !(f->GetFlags() & kClickFlag);
  if (setModifiable) f->SetFlags(kClickFlag);
  const long count = list.Count();
  if (click->style.flags & VESF_EDITITEM) {
    f->EnableXMLName(true);
    if (type == kAttIDREFS) f->EnableXMLSpace(true);
    const long free = list.FreeLine();
    if (References(type) && OpenKind(a->GetDefValType()) && free >= 0) {
      if (type == kAttIDREF) {
        for (long i = 0; i < free; ++i)
          if (list.On(i)) list.Set(i, false);
      } else if (list.On(0)) {
        list.Set(0, false);
      }
      if (!list.On(free)) list.Set(free, true);
      f->Redraw(true);
    }
  } else if (f->IsListControl()) {
    const long line = click->value;
    if (line >= 0 && line < count) {
      if (SingleChoice(type)) {
        for (long i = 0; i < count; ++i)
          if (list.HasImage(i)) list.Set(i, i == line);
        f->Redraw(true);
      } else if (MultipleChoice(type)) {
        const bool on = !list.On(line);
        list.Set(line, on);
        f->DrawListItem(line);
        if (on && HasFirstLine(a)) {
          if (line == 0) {
            for (long i = 1; i < count; ++i) list.Set(i, false);
          } else {
            list.Set(0, false);
          }
        }
        f->Redraw(true);
      }
    }
  }
  if (setModifiable) f->ClearFlags(kClickFlag);
}

// --- writing back -----------------------------------------------------------------

namespace {

// Leading and trailing white space gone, inner runs one space.
std::string NormalizeTokens(const std::string& text) {
  std::string out;
  for (const std::string& t : Tokens(text)) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

}  // namespace

// Writes the field into the given row, which must be the row the field shows, since the text is
// not tied to a row. Returns true also when there is nothing to write; false means an error, kept
// in lastError. Errors thrown as int16_t or KorlanErr end here.
bool Doc::SetTagContentFromEditBox(TCRow* row) {
  VEdit* f = editField;
  if (!row || !row->GetAuxData() || !f || !f->GetContentModify()) return true;
  int16_t error = 0;
  try {
    if (XMLItem* item = ItemOf(row)) {
      // Element content, ANY and EMPTY hold no text of their own.
      if (item->GetContentDataType() == kMixedContent) {
        // Both handles are disposed here only on failure; on success they go to the item through
        // SetTag.
        Handle text = NewHandle(0), runs = NewHandle(0);
        OSErr e = text && runs ? f->GetTextStyle(&text, &runs) : OSErr(memFullErr);
        if (e) {
          if (text) DisposeHandle(text);
          if (runs) DisposeHandle(runs);
          error = e;
        } else {
          item->SetTag(text, 1, runs);
          SetAbbreviateContent(item);
          f->SetContentModify(false);
          ContentDirty();
        }
      }
    } else {
      WriteAttribute(AttributeOf(row));
    }
  } catch (int16_t e) {
    error = e;
  } catch (KorlanErr& e) {
    error = e.mCode;
  }
  // Runs after a success too, where it resets lastError to 0.
  lastError = error ? KorlanErr(error).GetFolianError() : 0;
  ad::aderror_627(int16_t(lastError), 1);
  return error == 0;
}

void Doc::WriteAttribute(XMLAttribute* a) {
  VEdit* f = editField;
  const uint16_t type = a->GetType(), kind = a->GetDefValType();
  // SetValue comes first: if NewValue throws, the modify mark is still set and the edit stays
  // pending.
  const auto store = [&](const std::string& bytes) {
    a->SetValue(NewValue(bytes), 0);
    f->SetContentModify(false);
    ContentDirty();
  };
  const auto fieldText = [&] {
    Handle h = f->GetText();
    std::string s = Bytes(h);
    if (h) DisposeHandle(h);
    return s;
  };
  if (!HasList(a)) {
    switch (type) {
      case kAttID:
        // The tree keeps a set of ID values, so the old value must leave it while the attribute
        // still holds it, and the new one enters after the change.
        if (xml) xml->RemoveIDREF(a);
        store(fieldText());
        if (xml) xml->InsertIDREF(a);
        break;
      case kAttNMTOKENS: {
        const std::string text = fieldText(), normal = NormalizeTokens(text);
        // Puts the normalized text back into the field, so that field and attribute show the same;
        // store then clears the modify mark.
        if (normal != text) {
          Handle h = NewValue(normal);
          f->SetText(h, 0, true);
          if (h) DisposeHandle(h);
        }
        store(normal);
        break;
      }
      default:
        // A fixed value is the DTD's.
        if (kind != kDefFixed) store(fieldText());
        break;
    }
    SetAbbreviateContent(a);
    return;
  }
  ListField list(f, listImages.Get(kCheckOn), listImages.Get(kCheckOff), listImages.Get(kRadioOn),
                 listImages.Get(kRadioOff));
  const long count = list.Count();
  const bool first = HasFirstLine(a);
  const long freeLine = References(type) ? list.FreeLine() : -1;
  // The free entry's text after its label; empty while the placeholder shows.
  const auto freeText = [&]() -> std::string {
    if (f->GetEditItemEmpty()) return {};
    const std::string t = list.Text(freeLine);
    // The 2 stands for the ": " that ShowTagContent puts behind the label: with a label of 5 bytes
    // the typed text starts at byte 7. Both places must change together.
    const size_t label = ResString(kMenuList, kFreeEntryLabel).size() + 2;
    return t.size() > label ? t.substr(label) : std::string();
  };
  if (SingleChoice(type)) {
    // The first lit line decides. The no-value line clears the value, and when no line is lit
    // nothing is stored.
    for (long i = 0; i < count; ++i) {
      if (!list.On(i)) continue;
      if (i == 0 && first)
        store({});
      else if (i == freeLine)
        store(freeText());
      else
        store(list.Text(i));
      break;
    }
  } else {
    std::vector<std::string> chosen;
    const auto add = [&](const std::string& t) {
      if (t.empty()) return;
      if (type == kAttIDREFS && std::find(chosen.begin(), chosen.end(), t) != chosen.end()) return;
      chosen.push_back(t);
    };
    for (long i = 0; i < count; ++i) {
      if (!list.On(i)) continue;
      // Leaving the loop at the lit no-value line keeps chosen empty, so the join below clears the
      // attribute.
      if (i == 0 && first) break;
      if (i == freeLine) {
        // Its tokens join the checked lines once each.
        for (const std::string& t : Tokens(freeText())) add(t);
      } else {
        add(list.Text(i));
      }
    }
    std::string joined;
    for (const std::string& t : chosen) joined += (joined.empty() ? "" : " ") + t;
    store(joined);
  }
  SetAbbreviateContent(a);
}

// --- abbreviations -------------------------------------------------------------------

namespace {

// The first bytes of the content, up to a stop byte, with "..." when there
// is more.
void Abbreviate(Handle content, unsigned char out[256]) {
  // Builds a Pascal string. The handle is locked because a raw pointer into it is used until the
  // copy is done.
  out[0] = 0;
  if (!content) return;
  HLock(content);
  const long size = long(GetHandleSize(content));
  const auto* p = reinterpret_cast<const unsigned char*>(*content);
  long n = 0;
  bool more = false;
  for (; n < size && n < kAbbreviation; ++n)
    if (StopAbbrevChar(p[n])) {
      // A stop byte at the very end hides nothing: "ab\r" gives "ab", while "ab\rc" gives "ab...".
      more = n + 1 < size;
      break;
    }
  std::memcpy(out + 1, p, size_t(n));
  HUnlock(content);
  if (n == kAbbreviation || more) {
    std::memcpy(out + 1 + n, "...", 3);
    n += 3;
  }
  out[0] = uint8_t(n);
}

}  // namespace

void Doc::ShowAbbreviation(TCRow* row, Handle content) {
  unsigned char text[256];
  Abbreviate(content, text);
  row->SetColumnData(tagContentStrID, reinterpret_cast<long*>(text));
}

void Doc::SetAbbreviateContent(XMLItem* item) {
  if (!item || !treeCtrl) return;
  auto* row = reinterpret_cast<TCRow*>(item->GetAuxData());
  if (!row) return;
  // A bare row shows the content when its cells are made.
  if (row->CellsPending())
    row->AddAttribute(kRowChanged);
  else
    ShowAbbreviation(row, item->GetTagContent());
  treeCtrl->DrawRow(row, true);
}

// There is no pending case as for items: CreateAttributeTreeView fills the cells of a property row
// as soon as it makes the row.
void Doc::SetAbbreviateContent(XMLAttribute* attribute) {
  if (!attribute || !treeCtrl) return;
  auto* row = reinterpret_cast<TCRow*>(attribute->GetAuxData());
  if (!row) return;
  unsigned char text[256];
  Abbreviate(attribute->GetValue(), text);
  row->SetColumnData(tagContentStrID, reinterpret_cast<long*>(text));
  treeCtrl->DrawRow(row, true);
}

// Depth first without recursion: a deep tree must not exhaust the stack.
// Below an item without a row, or whose child rows are not made, no item
// has a row; nor has a child after the last row of a tail left to its lines
// (an open leaves most of a long list so, not worth a step each).
void Doc::SetAllAbbreviateContent(XMLItem* item) {
  // Gives the last row made under a parent whose tail is still pending. Otherwise it returns the
  // parent's own row, which can't equal a child's, so the comparison below lets the walk go on to
  // the next sibling.
  auto lastOfTail = [this](const TCRow* row) -> const TCRow* {
    return row && treeCtrl && (row->GetAttribute() & kRowTailPending) ? treeCtrl->TailLastRow(row) : row;
  };
  for (XMLItem* i = item; i;) {
    SetAbbreviateContent(i);
    const TCRow* row = reinterpret_cast<TCRow*>(i->GetAuxData());
    if (XMLItem* c = row && !(row->GetAttribute() & kRowChildrenPending) ? i->GetChildItem() : nullptr) {
      i = c;
      continue;
    }
    // Climbs until an item has a next sibling worth visiting, with row following as the row of the
    // current level. Reaching the start item ends the walk, so its own siblings are not touched.
    for (; i != item; i = i->GetParentItem()) {
      const TCRow* parentRow = reinterpret_cast<TCRow*>(i->GetParentItem()->GetAuxData());
      if (i->GetNext() && (!row || lastOfTail(parentRow) != row)) break;  // its next may have a row
      row = parentRow;
    }
    i = i == item ? nullptr : i->GetNext();
  }
}
