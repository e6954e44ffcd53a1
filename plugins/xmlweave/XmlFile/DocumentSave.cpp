/*
 * Writes a workspace document out as XML together with the private data needed to reopen it. Save
 * fixes the options, destination and target file, then hands over to DoExport. The writers below
 * put a banner, one korlan.varlo processing instruction and the client data instructions into the
 * output. They gather text in a U16String and push it out with FlushBuffer, while some calls write
 * straight to the output, so pending text must be flushed before each of those. WriteAppPI also
 * updates the document's name and path, even when no private data is written.
 */
#include "xmlweave/DocSave.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/ADData.h"
#include "xmlweave/Doc.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XMLValidate.h"
#include "xmlweave/XRef.h"

namespace {

// Used as it stands, whereas langid is added to the three bases below to pick the list or alert
// for the language.
constexpr int16_t kNamesList = 20000;
constexpr int16_t kMenuList = 21000;
constexpr int16_t kBannerList = 21200;
constexpr int16_t kSavedAlert = 25400;

// Pieces joined by appending (GCC 12 warns about operator+ chains that
// start with a literal).
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// The high byte comes first, so a tag prints in the order it is spelled in the source, whatever
// the byte order of the machine.
std::string Tag4(AppTag t) {
  return {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

// Bytes in encoding 52 onto a U16String of that encoding, a length byte's
// worth at a time.
void Append(U16String& text, const std::string& bytes) {
  // Each piece is a Pascal string, whose length byte holds at most 255. 600 bytes go on as pieces
  // of 255, 255 and 90, and an empty string adds nothing.
  for (size_t at = 0; at < bytes.size(); at += 255) {
    uint8_t p[256];
    const size_t n = std::min<size_t>(255, bytes.size() - at);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, bytes.data() + at, n);
    text += p;
  }
}

// Escapes through a temporary Handle, because ConvertContent works on one in place. The text can
// change length there, so the result is sized from the handle afterwards and not from n. A count
// of zero or less gives an empty string without allocating.
std::string Escaped(const unsigned char* bytes, long n) {
  if (n <= 0) return {};
  Handle h = nullptr;
  if (PtrToHand(bytes, &h, n) != noErr) throw KorlanErr(int16_t(memFullErr));
  XMLExport::ConvertContent(h, 0);
  std::string s(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return s;
}

std::string PString(int16_t list, int16_t index) {
  Str255 s;
  GetIndString(s, list, index);
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string UUIDText(const VuuId& id) {
  unsigned char text[46];
  id.GetDataString(text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Converts a copy, so the caller's string keeps its own encoding. Null gives an empty string.
std::string Ascii52(const U16String* s) {
  if (!s) return {};
  U16String c(*s);
  c.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
}

}  // namespace

DocSave::DocSave() : XMLExport(nullptr, 52, 0, 0, 0) {}

DocSave::~DocSave() = default;

// --- piece writers ---------------------------------------------------------------

void DocSave::AppendBeginAppTag(U16String& text, AppTag tag, unsigned char close) {
  // With close at 0 the tag stays open so that attributes can follow; something later must then
  // supply the ">".
  Append(text, Cat({"<", Tag4(tag), close ? ">" : ""}));
}

// A nonzero afterAttributes first closes the start tag left open by AppendBeginAppTag, giving
// ></xrex> in place of </xrex>.
void DocSave::AppendEndAppTag(U16String& text, AppTag tag, unsigned char afterAttributes) {
  Append(text, Cat({afterAttributes ? ">" : "", "</", Tag4(tag), ">"}));
}

void DocSave::AppendAppAttTag(U16String& text, AppTag tag, long value) {
  // The longest result is a space, four tag characters, the equals sign, two quotes, 20 digits or
  // sign and the terminator: 29 bytes, well inside 48.
  char b[48];
  std::snprintf(b, sizeof b, " %.4s=\"%li\"", Tag4(tag).c_str(), value);
  Append(text, b);
}
// The narrow types are widened by signedness, so -1 in a short prints as -1 and a char prints as a
// number, not a letter. Callers cast their arguments to choose the overload.
void DocSave::AppendAppAttTag(U16String& text, AppTag tag, short value) { AppendAppAttTag(text, tag, long(value)); }
void DocSave::AppendAppAttTag(U16String& text, AppTag tag, signed char value) {
  AppendAppAttTag(text, tag, long(value));
}
void DocSave::AppendAppAttTag(U16String& text, AppTag tag, unsigned char value) {
  AppendAppAttTag(text, tag, long(value));
}
void DocSave::AppendAppAttTag(U16String& text, AppTag tag, unsigned long value) {
  char b[48];
  std::snprintf(b, sizeof b, " %.4s=\"%lu\"", Tag4(tag).c_str(), value);
  Append(text, b);
}
void DocSave::AppendAppAttTag(U16String& text, AppTag tag, unsigned short value) {
  AppendAppAttTag(text, tag, static_cast<unsigned long>(value));
}
// Takes a Pascal string. Null and zero length both give an empty value, and the attribute is still
// written.
void DocSave::AppendAppAttTag(U16String& text, AppTag tag, const unsigned char* pstr) {
  Append(text, Cat({" ", Tag4(tag), "=\"", pstr ? Escaped(pstr + 1, pstr[0]) : std::string(), "\""}));
}
void DocSave::AppendAppAttTag(U16String& text, AppTag tag, const U16String& value) {
  // Goes through a std::string and not a Pascal string, so values longer than 255 bytes are kept
  // whole.
  const std::string bytes = Ascii52(&value);
  Append(text, Cat({" ", Tag4(tag), "=\"", Escaped(reinterpret_cast<const unsigned char*>(bytes.data()), long(bytes.size())),
                    "\""}));
}

void DocSave::AppendAppAttTagName(U16String& text, AppTag tag, const unsigned char* name, short script) {
  Append(text, Cat({" ", Tag4(tag), "=\""}));
  // WriteBuff bypasses text, so the attribute's opening has to reach the output first or the name
  // would land ahead of it. The closing quote stays in text until the caller flushes.
  FlushBuffer(text);
  if (name) WriteBuff(name + 1, name[0], script);
  Append(text, "\"");
}

void DocSave::AppendAppAttTagName(U16String& text, AppTag tag, const U16String& name) {
  Append(text, Cat({" ", Tag4(tag), "=\""}));
  FlushBuffer(text);
  WriteName(&name);
  Append(text, "\"");
}

// Leaves text empty and ready for reuse, so a second flush in a row writes nothing.
void DocSave::FlushBuffer(U16String& text) {
  if (text.BytesLen() > 0) WriteBuffer(text, 1);
  text = U16String(uint8_t(0), U16String::kDefault);
}

// --- the application instruction -------------------------------------------------

void DocSave::WriteHeaderData() {
  if (tree && tree->GetTopItem()) XMLTree::ClearNewTagFlag(tree->GetTopItem());
}

void DocSave::WriteAppPI() {
  U16String text(uint8_t(0), U16String::kDefault);
  const bool plain = options & kOptNoAppData;
  if (!plain) {
    Append(text, Cat({"\r<!--", PString(int16_t(kBannerList + langid), 1), "-->\r"}));
    FlushBuffer(text);
  }
  // The workspace now lives where it was written.
  if (path) {
    U16String full(*path);
    full.ToEncoding(U16String::kDefault);
    Str255 p, leaf, folder;
    // The length byte limits the path to 255 bytes; anything beyond is cut.
    const int32_t n = std::min<int32_t>(full.BytesLen(), 255);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, full.GetStrStart(), size_t(n));
    ad::adnumstr_1093(leaf, p);
    ad::adfile_645(leaf);
    ad::adnumstr_1093(folder, p);
    ad::adfile_646(folder);
    mDoc->SetDocName(U16String(leaf, U16String::kDefault));
    mDoc->SetPath(U16String(folder, U16String::kDefault));
    // Set before the references are written, so the xrse entry below carries the new path.
    if (XRefPool* pool = mDoc->GetXRefPool(); pool && pool->GetSelf()) pool->GetSelf()->SetPath(p);
  }
  // A plain save ends here, after the name and path updates: no instruction, item tree, client
  // data or closing banner.
  if (plain) return;
  XRefPool* pool = mDoc->GetXRefPool();
  // A processing instruction runs to the first "?>", so the tags nested inside it are not parsed
  // as elements of the document.
  Append(text, "<?korlan.varlo ");
  AppendBeginAppTag(text, Tag("strt"), 1);
  // Left open on purpose: WriteMoreAppPI adds the attributes and the ">". It uses a buffer of its
  // own, hence the flush before the call.
  AppendBeginAppTag(text, Tag("docs"), 0);
  FlushBuffer(text);
  WriteMoreAppPI();
  if (pool && pool->GetSelf()) WriteXRef(*pool->GetSelf(), Tag("xrse"));
  if (pool) {
    for (XRef* x = pool->GetFirstExternal(); x; x = pool->GetNextExternal()) {
      // If the global pool holds a different object for the same id and that one has a path, its
      // path replaces the local one before writing. The g != x test keeps a reference from being
      // assigned its own path.
      if (GlobalXRefPool::thisOne)
        if (XRef* g = GlobalXRefPool::thisOne->XRefFromVuuid(x->GetVuuid()); g && g != x && g->GetPath())
          x->SetPath(*g->GetPath());
      WriteXRef(*x, Tag("xrex"));
    }
  }
  AppendEndAppTag(text, Tag("docs"), 0);
  FlushBuffer(text);
  if (DTDHint* rules = mDoc->GetDTDHint()) rules->MakePI(mDoc);
  AppendBeginAppTag(text, Tag("tree"), 0);
  AppendAppAttTag(text, Tag("trli"), long(tree->GetNextUniqueID()));
  Append(text, ">");
  FlushBuffer(text);
  if (tree->GetXMLRoot()) WriteXMLItem(tree->GetXMLRoot());
  AppendEndAppTag(text, Tag("tree"), 0);
  AppendEndAppTag(text, Tag("strt"), 0);
  Append(text, "?>");
  FlushBuffer(text);
  // Must follow the closing "?>", because each client block is an instruction itself and
  // instructions cannot nest.
  WriteClientADData();
  Append(text, Cat({"\r<!--", PString(int16_t(kBannerList + langid), 2), "-->"}));
  FlushBuffer(text);
}

void DocSave::WriteMoreAppPI() {
  U16String text(uint8_t(0), U16String::kDefault);
  AppendAppAttTag(text, Tag("plat"), static_cast<signed char>(2));
  const std::string version = std::to_string(1) + "." + std::to_string(2) + "." + std::to_string(0);
  // The \x05 is the Pascal length of "1.2.0". A version with more or fewer characters needs a
  // different length byte; the prefixes of "xml" and "template" below work the same way.
  AppendAppAttTag(text, Tag("vers"), U16String(reinterpret_cast<const uint8_t*>(("\x05" + version).c_str()), U16String::kDefault));
  const char* kind = IsToDocument() ? "\x03xml" : "\x08template";
  AppendAppAttTag(text, Tag("dtyp"), reinterpret_cast<const unsigned char*>(kind));
  FlushBuffer(text);
  DTDTree* dtd = tree->GetDTD();
  // Zeroed so that it reads as an empty Pascal string when there is no DTD; dttr is then written
  // with an empty value, while dtnm is left out altogether.
  unsigned char uuid[46] = {0};
  if (dtd) dtd->GetDTDUUID().GetDataString(uuid);
  AppendAppAttTag(text, Tag("dttr"), uuid);
  if (dtd && dtd->GetDTDName() && dtd->GetDTDName()[0]) AppendAppAttTag(text, Tag("dtnm"), dtd->GetDTDName());
  const Rect& r = mDoc->GetDocRect();
  AppendAppAttTag(text, Tag("wple"), short(r.left));
  AppendAppAttTag(text, Tag("wpto"), short(r.top));
  AppendAppAttTag(text, Tag("wpri"), short(r.right));
  AppendAppAttTag(text, Tag("wpbo"), short(r.bottom));
  Append(text, ">");
  FlushBuffer(text);
}

void DocSave::WriteXRef(XRef& xref, AppTag tag) {
  U16String text(uint8_t(0), U16String::kDefault);
  AppendBeginAppTag(text, tag, 0);
  Append(text, Cat({" xrui=\"", UUIDText(xref.GetVuuid()), "\""}));
  FlushBuffer(text);
  if (xref.GetPath())
    AppendAppAttTag(text, Tag("xrpa"), *xref.GetPath());
  else
    AppendAppAttTag(text, Tag("xrpa"), reinterpret_cast<const unsigned char*>("\0"));
  AppendAppAttTag(text, Tag("xrty"), static_cast<unsigned char>(xref.GetType()));
  AppendEndAppTag(text, tag, 1);
  FlushBuffer(text);
}

// Leaves text in one of two states: for an element the name has already gone to the output and
// text is empty, for other kinds the name from the resource list is still pending in text.
// Appending afterwards gives the right order in both cases.
void DocSave::AppendItemName(U16String& text, XMLItem* item) {
  int16_t index = 0;
  switch (item->GetItemType()) {
    case kXMLElement:
      // Element names are UTF-16: they go through the export's conversion.
      FlushBuffer(text);
      WriteName(item->GetTagName());
      return;
    case kXMLPCDATA: index = 2; break;
    case kXMLPI: index = 3; break;
    case kXMLComment: index = 4; break;
    case kXMLCDATA: index = 9; break;
    default: index = 2; break;
  }
  Append(text, PString(kNamesList, index));
}

// Tested by both the begin and the end writer, so that an instruction or comment without content
// loses both tags and the markup stays balanced.
static bool Unwritten(const XMLItem* item) { return (item->IsPI() || item->IsCOMMENT()) && !item->HasContent(); }

void DocSave::AppendBeginXMLItemInfo(U16String& text, XMLItem* item) {
  if (Unwritten(item)) return;
  Append(text, "<");
  AppendItemName(text, item);
  // -1 stands for an item with no matching DTD item.
  const int16_t elid = item->GetDTDItem() ? item->GetDTDItem()->GetID() : int16_t(-1);
  AppendAppAttTag(text, Tag("tgid"), long(item->GetID()));
  AppendAppAttTag(text, Tag("phid"), static_cast<unsigned long>(item->GetPhID()));
  AppendAppAttTag(text, Tag("elid"), elid);
  AppendAppAttTag(text, Tag("tgxi"), long(item->GetReferenceIndex()));
  AppendAppAttTag(text, Tag("tgbx"), long(item->GetReferenceBoxUniqueID()));
  AppendAppAttTag(text, Tag("tgct"), static_cast<unsigned char>(item->GetTagContentType()));
  AppendAppAttTag(text, Tag("tgtg"), static_cast<unsigned char>(item->IsTagged()));
  AppendAppAttTag(text, Tag("tgcl"), static_cast<unsigned char>(item->IsContentLinked()));
  AppendAppAttTag(text, Tag("tgbl"), static_cast<unsigned char>(item->IsBrokenLink()));
  AppendAppAttTag(text, Tag("tgit"), static_cast<unsigned char>(item->GetItemType()));
  AppendAppAttTag(text, Tag("tgix"), static_cast<unsigned char>(item->GetExpandingFlag()));
  AppendAppAttTag(text, Tag("tgax"), static_cast<unsigned char>(item->GetAttExpandingFlag()));
  AppendAppAttTag(text, Tag("tgcs"), long(item->GetTagContentSize()));
  Append(text, ">");
}

void DocSave::AppendEndXMLItemInfo(U16String& text, XMLItem* item) {
  if (Unwritten(item)) return;
  Append(text, "</");
  AppendItemName(text, item);
  Append(text, ">");
}

// Writes an item and its subtree depth first. An item a with a leaf b and a child c holding d
// gives <a><b></b><c><d></d></c></a>, attributes aside. Recursion goes as deep as the tree.
void DocSave::WriteXMLItem(XMLItem* item) {
  U16String text(uint8_t(0), U16String::kDefault);
  AppendBeginXMLItemInfo(text, item);
  FlushBuffer(text);
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    if (c->HasChild()) {
      // text was flushed before the loop and after each leaf, so nothing is pending when the
      // nested call writes from its own buffer.
      WriteXMLItem(c);
      continue;
    }
    AppendBeginXMLItemInfo(text, c);
    AppendEndXMLItemInfo(text, c);
    FlushBuffer(text);
  }
  AppendEndXMLItemInfo(text, item);
  FlushBuffer(text);
}

void DocSave::WriteClientADData() {
  ADData* data = mDoc->GetADData();
  if (!data) return;
  bool any = false;
  for (int32_t i = 0; i < data->CountArrayItems(); ++i) {
    ADDataContent* c = data->GetAt(i);
    if (!c || c->GetDataFlags() != 1) continue;
    const unsigned long id = c->GetDataId();
    // The id is split into four characters, high byte first: 0x41424344 becomes "ABCD". They serve
    // as the instruction's target, so the first must be able to start a name and the rest to
    // continue one; other ids are skipped.
    const char16_t ch[4] = {char16_t((id >> 24) & 0xFF), char16_t((id >> 16) & 0xFF), char16_t((id >> 8) & 0xFF),
                            char16_t(id & 0xFF)};
    if (!XMLValidate::isPlatNameStart(ch[0]) || !XMLValidate::isPlatNameChar(ch[1]) ||
        !XMLValidate::isPlatNameChar(ch[2]) || !XMLValidate::isPlatNameChar(ch[3]))
      continue;
    const std::string head = Cat({"<?", std::string{char(ch[0]), char(ch[1]), char(ch[2]), char(ch[3])}, " "});
    WriteText(head);
    WriteBuffer(c->GetDataContent(), c->GetDataContentSize(), 1, 0, 0, 52);
    WriteText("?>");
    any = true;
  }
  // The end marker appears only if at least one block was written.
  if (any) WriteText("<?korlan.varlo_end?>");
}

// --- saving a workspace ----------------------------------------------------------

short DocSave::Save(Doc* doc, unsigned char askForFile, short& enc, ADSaveXwsInfo* info) {
  // Returns 0 when saved and 1 otherwise; enc changes only on success. When info is given, its
  // flags and encoding override the document's own settings and the enc passed in.
  mDoc = doc;
  // The parameter hides the member of the same name, hence this->.
  this->doc = long(reinterpret_cast<intptr_t>(doc));
  tree = doc->GetXML();
  const short target = info ? short(info->encoding) : enc;
  encodingPopup = TnTEncoding2SaveAsFileTypePop(target);
  const int32_t flags = info ? info->flags : 0;
  auto setOption = [this](int16_t bit, bool on) { options = int16_t(on ? (options | bit) : (options & ~bit)); };
  setOption(kOptStandalone, info ? (flags & ADSaveXwsInfo::kStandalone) != 0 : doc->IsStandalone());
  // Without info, a third-party document is saved plain unless it is new.
  setOption(kOptNoAppData, info ? (flags & ADSaveXwsInfo::kPlainXML) != 0 : doc->IsThirdParty() && !doc->IsNew());
  destination = uint16_t(kDstDisk | (info && (flags & ADSaveXwsInfo::kTemplate) ? 0 : kDstDocument));
  U16String proposed = doc->GetDocName();
  if (info && info->path) {
    Str255 leaf;
    ad::adnumstr_1093(leaf, info->path);
    ad::adfile_645(leaf);
    proposed = U16String(leaf, U16String::kDefault);
  }
  // Called only after DoExport reports no failure, so a failed export leaves the document's flags
  // as they were.
  auto storeStates = [&] {
    doc->SetStandalone(options & kOptStandalone);
    doc->SetThirdParty(options & kOptNoAppData);
  };
  int32_t ref = 0;
  short answer = 1;
  try {
    // Saves to the given path only if all four conditions hold. A directSave request without a
    // path or without kToPath falls to the next branch, where DoExport gets no file reference.
    if (info && info->directSave && info->path && info->path[0] && (flags & ADSaveXwsInfo::kToPath)) {
      ad::adfile_4984(&ref);
      ad::adfile_4998(ref, 1);
      ad::adfile_4996(ref, FourCC("TEXT"));
      FSSpec spec;
      const OSErr e = FSMakeFSSpec(0, 0, info->path, &spec);
      // fnfErr is accepted because the spec is still filled in for a file that does not exist yet.
      if (e && e != fnfErr) throw KorlanErr(e);
      ad::adfile_4994(ref, &spec);
      ad::adcursor_427(-1);
      const bool failed = DoExport(&ref, &proposed);
      ad::adcursor_427(0);
      if (!failed) {
        storeStates();
        answer = 0;
      }
    } else if (doc->GetOpenFlag() == 0 || askForFile || (info && info->directSave)) {
      ad::adcursor_427(-1);
      const bool failed = DoExport(nullptr, &proposed);
      ad::adcursor_427(0);
      if (!failed) {
        storeStates();
        answer = 0;
      } else if (info) {
        info->result = 0x7FFF;
      }
    } else if (doc->GetOpenFlag() == 3) {
      U16String full(uint8_t(0), U16String::kDefault);
      doc->GetFullPath(full);
      full.ToEncoding(U16String::kDefault);
      Str255 p;
      const int32_t n = std::min<int32_t>(full.BytesLen(), 255);
      p[0] = uint8_t(n);
      std::memcpy(p + 1, full.GetStrStart(), size_t(n));
      FSSpec spec;
      const OSErr e = FSMakeFSSpec(0, 0, p, &spec);
      if (e && e != fnfErr) throw KorlanErr(e);
      ad::adfile_4984(&ref);
      ad::adfile_4996(ref, FourCC("TEXT"));
      ad::adfile_4994(ref, &spec);
      long d1 = 0, d2 = 0;
      // If the timestamp has changed, the user is alerted first; answer 2 abandons the save.
      if (doc->TimeStampChanged(&d1, &d2) != 0) {
        Str255 text;
        GetIndString(text, int16_t(kMenuList + langid), 72);
        ParamText(text, nullptr, nullptr, nullptr);
        if (ad::aderror_624(2, int16_t(kSavedAlert + langid), nullptr) == 2) {
          if (info) info->result = 0x7FFF;
          // This return skips the release at the end of the function, so the file reference is
          // released here.
          ad::adfile_4985(ref);
          return 1;
        }
      }
      U16String docName = doc->GetDocName();
      if (!DoExport(&ref, &docName)) answer = 0;
    } else if (info) {
      info->result = 0x7FFF;
    }
    // Read back from encodingPopup, the member set at the start, and not from target.
    if (!answer) enc = SaveAsFileTypePop2TnTEncoding(encodingPopup);
  } catch (KorlanErr& e) {
    // kQuiet silences only the alert; the error code still goes into info->result. Without info,
    // flags is 0 and the alert is shown.
    if (!(flags & ADSaveXwsInfo::kQuiet)) e.GiveErr();
    if (info) info->result = e.GetFolianError();
    answer = 1;
  } catch (OSErr e) {
    if (!(flags & ADSaveXwsInfo::kQuiet)) ad::aderror_637(e);
    if (info) info->result = e;
    answer = 1;
  }
  // Both handlers fall through to here, so a reference created before an exception is released
  // too. It stays 0 in branches that made none.
  if (ref) ad::adfile_4985(ref);
  return answer;
}
