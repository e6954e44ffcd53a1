/*
 * Turns an XML tree into text for a memory handle or an open file. GetExportHandle writes the
 * header and then lets ScanTag walk the tree, which calls WriteBeginTag, its children and
 * WriteEndTag for an item in turn. Text and attribute values are copied, offered to plug-ins,
 * escaped by ConvertContent unless a plug-in did so, and passed to the six-argument WriteBuffer,
 * which converts the encoding and picks the destination. The flags inText and lastWasEnd and the
 * counter depth decide where line breaks go, while curCharOffset gives the positions reported for
 * tags and attributes, so output has to go through WriteBuffer to keep them right.
 */
#include "xmlweave/XMLExport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/VETextEdit.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientParams.h"

XMLExport* XMLExport::thisOne = nullptr;
char XMLExport::sReserved[9][32];
uint8_t XMLExport::sXMLReservedWordsLoaded = 0;
// A length byte of 1 followed by the return, the length-prefixed form that AppendEOL adds to a
// string.
const uint8_t XMLExport::sNewLine[2] = {1, '\r'};

namespace {

constexpr int16_t kReservedList = 20300;
constexpr int16_t kNamesList = 20000;
constexpr int16_t kPictureMarkerIndex = 8;

bool TwoByteScript(short script) { return script == 1 || script == 2 || script == 3 || script == 25; }

// Script 1 keeps 0xA0 to 0xDF as single bytes, while other scripts take the whole range 0x81 to
// 0xFE as lead bytes. The script is not checked further, so callers test TwoByteScript first.
bool LeadByte(unsigned char b, short script) {
  return script == 1 ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) : b >= 0x81 && b <= 0xFE;
}

// A character XML 1.0 can carry.
bool XmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of a complete character reference at p ("&#...;"), 0 when
// there is none there or it names a character XML does not allow.
size_t CharReference(const unsigned char* p, size_t n) {
  // Four bytes is the shortest reference, as in "&#9;", and the test also makes p[2] readable
  // below.
  if (n < 4 || p[0] != '&' || p[1] != '#') return 0;
  size_t i = 2;
  const bool hex = p[i] == 'x';
  if (hex) ++i;
  const size_t digits = i;
  uint32_t value = 0;
  // Eight digits at most keep value within 32 bits, even in hexadecimal. A ninth digit then fails
  // the ';' test. For "&#65;" the loop stops at i = 4 with value 65, and the result is 5.
  for (; i < n && i < digits + 8; ++i) {
    const unsigned char c = p[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    value = value * (hex ? 16 : 10) + uint32_t(d);
  }
  if (i == digits || i >= n || p[i] != ';' || !XmlChar(value)) return 0;
  return i + 1;
}

// The run of style index `style` in the shared style list: its font.
int16_t RunFont(int16_t style) {
  VESTYLEREC s{};
  // A failed lookup and a negative font both give 0, which ConvertContent treats as script 0.
  if (!vegetstyle(long(style), &s)) return 0;
  return s.font < 0 ? int16_t(0) : s.font;
}

// An error code of zero is replaced by memFullErr, so the exception carries a real error even when
// the Memory Manager reported none.
void ReportMemory(OSErr e) { throw KorlanErr(int16_t(e ? e : memFullErr)); }

// HandToHand overwrites its argument with the new handle, so h itself stays the caller's original.
// The result belongs to the caller, who puts it in a HandleOwner.
Handle Copy(Handle h) {
  Handle copy = h;
  if (HandToHand(&copy) != noErr) ReportMemory(MemError());
  return copy;
}

// Disposes of the handle when the scope ends, also when a KorlanErr passes through. A null handle
// is allowed, which lets PtrToHand fill h after construction.
struct HandleOwner {
  Handle h;
  ~HandleOwner() {
    if (h) DisposeHandle(h);
  }
};


// Control bytes XML cannot carry are dropped, in place.
void DropControlBytes(Handle h) {
  const long n = long(GetHandleSize(h));
  auto* p = reinterpret_cast<unsigned char*>(*h);
  long out = 0;
  // out never runs ahead of i, so a byte is read before its place can be overwritten. The handle
  // shrinks only after the loop.
  for (long i = 0; i < n; ++i)
    if (p[i] >= 32 || p[i] == '\t' || p[i] == '\n' || p[i] == '\r') p[out++] = p[i];
  if (out != n) SetHandleSize(h, out);
}

// Tabs, line feeds and returns of an attribute value as character
// references, in place: a reader turns them into blanks where they stand
// raw in the value.
void WhiteSpaceRefs(Handle h) {
  const long n = long(GetHandleSize(h));
  std::string out;
  for (long i = 0; i < n; ++i) {
    const char c = (*h)[i];
    if (c == '\t' || c == '\n' || c == '\r')
      out += "&#" + std::to_string(int(c)) + ";";
    else
      out += c;
  }
  // A replaced byte grows to at least four, so an equal size means nothing was replaced. "a\tb"
  // goes from 3 bytes to the 6 of "a&#9;b".
  if (long(out.size()) == n) return;
  SetHandleSize(h, Size(out.size()));
  if (const OSErr e = MemError()) ReportMemory(e);
  std::memcpy(*h, out.data(), out.size());
}

// A #FIXED attribute holding its declared value, where the export writes
// the declaration: left to it, as parsers supply it the same. Written out,
// libxml2 takes no value as the fixed one when the default holds an '&'
// (it compares against the default's text with its references).
bool LeftToDeclaration(const XMLExport& e, XMLItem* item, const XMLAttribute* a) {
  if (a->GetDefValType() != kDefFixed || !a->SharesDefinition() || !item->GetDTDItem()) return false;
  DTDElement* element = item->GetDTDItem()->GetElementDefinition();
  if (!e.DeclaresInternally(element) || !element->GetAttList()) return false;
  DTDAttList* list = element->GetAttList();
  bool declared = false;
  // The definition is matched by identity, not by name: it must be an entry of the very list the
  // internal declaration is written from.
  for (int32_t i = 0; i < list->CountArrayItems() && !declared; ++i) declared = list->GetAt(i) == a->GetDefinition();
  const U16String* fixed = a->GetDefValData();
  if (!declared || !fixed) return false;
  const std::string& text = DefaultEncodingBytes(*fixed);
  const long n = a->GetValueSize();
  // The sizes are compared first, so memcmp never reads beyond either text.
  return n == long(text.size()) && std::memcmp(*a->GetValue(), text.data(), size_t(n)) == 0;
}

}  // namespace

// --- construction ---------------------------------------------------------------

XMLExport::XMLExport(XMLTree* t, short encoding, short opts, unsigned char client, long d)
    : tree(t), options(opts), encodingPopup(TnTEncoding2SaveAsFileTypePop(encoding)), doc(d), clientBuffer(client) {
  ad::adfile_4984(&fileInfo);
  thisOne = this;
}

XMLExport::~XMLExport() {
  delete buffer;
  delete path;
  if (fileInfo) ad::adfile_4985(fileInfo);
  // Cleared only while it still points here: a later exporter takes thisOne over, and destroying
  // the earlier one must not unregister it.
  if (thisOne == this) thisOne = nullptr;
}

// Encodings other than 126 and 1 share popup item 0, and the reverse mapping gives 121 for that
// item. Encoding 52 therefore becomes 0 and comes back as 121.
short XMLExport::TnTEncoding2SaveAsFileTypePop(short encoding) { return encoding == 126 ? 1 : encoding == 1 ? 2 : 0; }

short XMLExport::SaveAsFileTypePop2TnTEncoding(long popup) { return popup == 1 ? 126 : popup == 2 ? 1 : 121; }

// Item 1 clears the document bit and item 0 sets it; other items leave dst as it was.
void XMLExport::SetDstFromSaveAsFileTypePop(long popup, unsigned short& dst) {
  if (popup == 1) dst &= uint16_t(~kDstDocument);
  if (popup == 0) dst |= kDstDocument;
}

short XMLExport::GetFileTypePopSelFromDst(short dst) { return (dst & kDstDocument) ? 0 : 1; }

// Both strings start with a length byte. The search runs from the end, so "a.tar.gz" (length 8,
// last dot at 6) yields n = 2 and "gz". A null name or one without a dot leaves the extension
// empty.
void XMLExport::GetExtension(unsigned char* name, unsigned char* extension) {
  extension[0] = 0;
  if (!name) return;
  for (int i = name[0]; i >= 1; --i)
    if (name[i] == '.') {
      const int n = std::min(name[0] - i, 31);  // the caller's Str31
      extension[0] = uint8_t(n);
      std::memcpy(extension + 1, name + i + 1, size_t(n));
      return;
    }
}

bool XMLExport::IsExpFileTypeExtension(unsigned char* extension) {
  // Empty table entries are skipped, so an empty extension never matches. Lengths must agree, and
  // the bytes are compared with case.
  for (auto& ending : expFileType)
    if (ending[0] && ending[0] == extension[0] && std::memcmp(ending + 1, extension + 1, ending[0]) == 0) return true;
  return false;
}

void XMLExport::GetXMLReserved() {
  if (sXMLReservedWordsLoaded) return;
  SetResourceFile current(Preferences::GetADResFNum());
  for (int i = 0; i < 9; ++i) {
    Str255 s;
    // GetIndString counts from 1, hence i + 1. The limit of 31 bytes leaves room for the closing
    // zero in a 32-byte slot.
    GetIndString(s, kReservedList, int16_t(i + 1));
    const int n = std::min(int(s[0]), 31);
    std::memcpy(sReserved[i], s + 1, size_t(n));
    sReserved[i][n] = 0;
  }
  sXMLReservedWordsLoaded = 1;
}

// --- the export sequence -------------------------------------------------------

Handle XMLExport::GetExportHandle() {
  delete buffer;
  // Cleared before the allocation below, so a throw there does not leave the destructor a pointer
  // that was already deleted.
  buffer = nullptr;
  try {
    buffer = new VHandle(0, 5120);
    if (destination == kDstUndefined) destination = kDstBuffer | kDstDocument;
    GetXMLReserved();
    inText = 0;
    WriteXMLHeader();
    // Comments and instructions before the root set these flags through WriteEndTag, so they are
    // reset before the root starts.
    lastWasEnd = inText = 0;
    ScanTag(tree->GetXMLRoot());
    const char zero = 0;
    // The closing zero goes straight to the buffer: it is part of the returned handle's size but
    // not of curCharOffset.
    buffer->Append(&zero, 1);
    buffer->Pack();
    // From here the caller owns the handle. The errors caught below are reported to the user and
    // end in a null result.
    return buffer->GetHandleOwnership();
  } catch (KorlanErr& e) {
    e.GiveErr();
  } catch (OSErr e) {
    KorlanErr(e).GiveErr();
  } catch (VHandleError e) {
    KorlanErr(int16_t(e)).GiveErr();
  }
  return nullptr;
}

void XMLExport::WriteXMLHeader() {
  // The byte order mark is written with convert off, so its two bytes go out unchanged. It
  // announces the big-endian order that WriteBuffer produces for UTF-16.
  if (encodingPopup == 1) WriteBuffer("\xFE\xFF", 2, 0, 0, 0, 52);
  // Large enough for the longer form: six words of at most 31 bytes, "1.0" and 16 bytes of
  // punctuation make 205, plus the closing zero.
  char decl[256];
  const char* name = sReserved[GetEncodingReservedIndex() - 1];
  if (options & kOptStandalone)
    std::snprintf(decl, sizeof decl, "<?%s %s=\"%s\" %s=\"%s\" %s=\"%s\"?>", sReserved[0], sReserved[1], "1.0",
                  sReserved[2], name, sReserved[3], sReserved[4]);
  else
    std::snprintf(decl, sizeof decl, "<?%s %s=\"%s\" %s=\"%s\"?>", sReserved[0], sReserved[1], "1.0", sReserved[2],
                  name);
  WriteText(decl);
  {
    // This notification goes out after the XML declaration and number 15 after the document type.
    // Both hand over this exporter, and the order fixes where in the output a listener is called.
    ClientXmlExportParam prolog(14, ExportDoc(), this, destination, GetTargetEncoding());
    ADInterface::CallAllAd(prolog);
  }
  WriteBeforeCommentPI();
  WriteDocTypeDecl();
  {
    ClientXmlExportParam doctype(15, ExportDoc(), this, destination, GetTargetEncoding());
    ADInterface::CallAllAd(doctype);
  }
  if (IsToDisk() && (options & kOptCustomTemplate) && tree->GetDTD() && tree->GetDTD()->GetDTDName()) {
    const uint8_t* n = tree->GetDTD()->GetDTDName();
    WriteText("<?korlan.varlo_dtdname " + std::string(reinterpret_cast<const char*>(n + 1), n[0]) + "?>\r");
  }
  WriteHeaderData();
}

void XMLExport::WriteBeforeCommentPI() {
  XMLItem* top = tree->GetTopItem();
  // Only a virtual root has siblings ahead of the XML root; without one there is nothing to write
  // here.
  if (!top || !top->IsVirtualRoot()) return;
  for (XMLItem* i = top->GetChildItem(); i && i != tree->GetXMLRoot(); i = i->GetNext()) {
    WriteBeginTag(i);
    WriteEndTag(i);
  }
}

// Handles the item and its following siblings, recursing only into children. Called with the XML
// root, it therefore also writes comments and instructions that come after the root.
void XMLExport::ScanTag(XMLItem* item) {
  for (XMLItem* i = item; i; i = i->GetNext()) {
    WriteBeginTag(i);
    if (i->HasChild()) ScanTag(i->GetChildItem());
    WriteEndTag(i);
  }
}

void XMLExport::WriteBeginTag(XMLItem* item) {
  // The parameter makes an item object: only when someone listens.
  if (ADInterface::GetCb(10)) {
    ClientXmlExportTagParam starting(10, item);
    ADInterface::CallAllAd(starting);
  }
  XMLItem* parent = item->GetParentItem();
  const bool parentHoldsText = parent && parent->CanHaveContent();
  switch (item->GetItemType()) {
    case kXMLElement: {
      // A break is added only where the parent cannot hold text, since elsewhere it would become
      // part of the content. The depth test keeps one from appearing before the root element.
      const bool lineBreak = depth > 0 && !inText && parent && !parentHoldsText;
      U16String* name = item->GetTagName();
      U16String empty(uint8_t(0), int16_t(52));
      // The position is reported before anything is written, so the break and the '<' are added in
      // advance. At offset 100 with a break, the name starts at 102.
      BeginTagPos(name ? *name : empty, curCharOffset + (lineBreak ? 1 : 0) + 1);
      if (lineBreak) WriteLineBreak();
      WriteText("<");
      WriteName(name);
      WriteAttributes(item);
      WriteText(">");
      inText = 0;
      break;
    }
    // Marks that text is being written, which keeps the next tag from being moved to a new line.
    case kXMLPCDATA: inText = 1; break;
    case kXMLPI:
    case kXMLComment:
      if (item->HasContent()) {
        if (!inText && parent && !parentHoldsText) WriteLineBreak();
        WriteText(item->IsPI() ? "<?" : "<!--");
      }
      break;
    case kXMLCDATA:
      if (item->HasContent()) {
        WriteText("<![CDATA[");
        inText = 1;
      }
      break;
    default: break;
  }
  WriteTagContent(item);
  // WriteTagContent writes only content type 1. For type 2 a file gets a processing instruction in
  // its place, named by an entry of the string list.
  if (IsToDisk() && item->GetItemType() == kXMLElement && item->GetTagContentType() == 2 && item->HasContent()) {
    Str255 target;
    GetIndString(target, kNamesList, kPictureMarkerIndex);
    WriteText("<?" + std::string(reinterpret_cast<const char*>(target + 1), target[0]) + "?>");
  }
  // Raised once for each begin tag and lowered in WriteEndTag, so the two must be called in pairs.
  ++depth;
  lastWasEnd = 0;
}

void XMLExport::WriteEndTag(XMLItem* item) {
  if (ADInterface::GetCb(11)) {
    ClientXmlExportTagParam ending(11, item);
    ADInterface::CallAllAd(ending);
  }
  switch (item->GetItemType()) {
    case kXMLElement: {
      // An end tag gets its own line only after another end tag. For an element-only a,
      // "<a><b></b></a>" breaks before "<b>" and "</a>" but not before "</b>".
      const bool lineBreak = lastWasEnd && !inText && !item->CanHaveContent();
      U16String* name = item->GetTagName();
      U16String empty(uint8_t(0), int16_t(52));
      // The 2 stands for the "</" that comes before the name.
      EndTagPos(name ? *name : empty, curCharOffset + (lineBreak ? 1 : 0) + 2);
      if (lineBreak) WriteLineBreak();
      WriteText("</");
      WriteName(name);
      WriteText(">");
      inText = 0;
      break;
    }
    case kXMLPCDATA: inText = 1; break;
    case kXMLPI:
      if (item->HasContent()) WriteText("?>");
      break;
    case kXMLComment:
      if (item->HasContent()) WriteText("-->");
      break;
    case kXMLCDATA:
      if (item->HasContent()) {
        WriteText("]]>");
        inText = 1;
      }
      break;
    default: break;
  }
  --depth;
  lastWasEnd = 1;
}

void XMLExport::WriteAttributes(XMLItem* item) {
  XMLAttList* list = item->GetAttList();
  if (!list) return;
  auto written = [&](const XMLAttribute* a) { return a->GetValue() && !LeftToDeclaration(*this, item, a); };
  int32_t last = -1;
  // The last attribute to be written has to be known beforehand, as its closing text includes the
  // '>'. With attribute 0 written, 1 left to the declaration and 2 without a value, last is 0.
  for (int32_t i = 0; i < list->CountArrayItems(); ++i)
    if (written(list->GetAt(i))) last = i;
  for (int32_t i = 0; i <= last; ++i) {
    XMLAttribute* a = list->GetAt(i);
    if (!written(a)) continue;
    U16String empty(uint8_t(0), int16_t(52));
    BeginAttributePos(a->GetName() ? *a->GetName() : empty, curCharOffset + 1);
    WriteText(" ");
    WriteName(a->GetName());
    WriteText("=\"");
    // Escaping works on a copy, so the value in the tree stays as it was.
    HandleOwner copy{Copy(a->GetValue())};
    // Other plug-ins may convert the value themselves.
    ClientConvertContentToXMLParam convert(18, copy.h, 0);
    ADInterface::CallAllAd(convert);
    if (!convert.GetHandled()) {
      ConvertContent(copy.h, 0);
      WhiteSpaceRefs(copy.h);
    }
    // Pointer and size are read again here, because the conversion can resize the handle and so
    // move its block.
    WriteBuffer(*copy.h, long(GetHandleSize(copy.h)), convert.GetConvertEncoding(), 0, 0, 52);
    // Length-prefixed strings: two bytes for the quote and '>', or one for the quote alone. The
    // position passed next is that of the quote, which is not written yet.
    U16String close(reinterpret_cast<const uint8_t*>(i == last ? "\2\">" : "\1\""), U16String::kDefault);
    EndAttributePos(close, curCharOffset);
    WriteText("\"");
  }
}

// Escapes the copy and writes it: from 52, or from the script's encoding
// through UTF-16.
void XMLExport::WriteEscaped(Handle copy, short font, short script, bool throughUTF16) {
  // Other plug-ins may convert the run themselves.
  ClientConvertContentToXMLParam convert(18, copy, font);
  ADInterface::CallAllAd(convert);
  if (!convert.GetHandled()) ConvertContent(copy, font);
  const unsigned char convertEncoding = convert.GetConvertEncoding();
  // Measured after escaping, which can lengthen the text or, if it held only control bytes, leave
  // nothing.
  const long n = long(GetHandleSize(copy));
  if (!n) return;
  if (!throughUTF16) {
    WriteBuffer(*copy, n, convertEncoding, script, 0, 52);
    return;
  }
  std::unique_ptr<char[]> units(new char[size_t(4 * n + 4)]);
  try {
    U16String::ConvertToEncoding(*copy, int32_t(n), script, units.get(), int32_t(4 * n + 4), U16String::kUTF16);
  } catch (KorlanErr& e) {
    // A run that fails to convert is reported and left out; the export goes on with the next one.
    e.GiveErr();
    return;
  }
  // The byte count is found by stepping over two-byte units up to the first zero unit.
  long bytes = 0;
  while (units[size_t(bytes)] || units[size_t(bytes) + 1]) bytes += 2;
  WriteBuffer(units.get(), bytes, convertEncoding, script, 1, U16String::kUTF16);
}

void XMLExport::WriteTagContent(XMLItem* item) {
  if (!item->HasContent() || item->GetTagContentType() != 1) return;
  HandleOwner copy{Copy(item->GetTagContent())};
  if (item->IsPI() || item->IsCOMMENT() || item->IsCDATA()) {
    // Written as they stand: escaping would change what a reader gets.
    DropControlBytes(copy.h);
    WriteBuffer(*copy.h, long(GetHandleSize(copy.h)), 1, 0, 0, 52);
    return;
  }
  Handle runs = item->GetTagContentRun();
  // Without at least one whole run record the text is written in one piece as script 0.
  if (!runs || GetHandleSize(runs) < long(sizeof(VERUNREC))) {
    WriteEscaped(copy.h, 0, 0, false);
    return;
  }
  const long total = long(GetHandleSize(copy.h));
  const long count = long(GetHandleSize(runs)) / long(sizeof(VERUNREC));
  long at = 0;
  for (long r = 0; r < count && at < total; ++r) {
    VERUNREC run;
    std::memcpy(&run, *runs + r * long(sizeof run), sizeof run);
    const int16_t font = RunFont(run.style);
    const short script = USFontToScript(font);
    const auto* text = reinterpret_cast<const unsigned char*>(*copy.h) + at;
    // A run's length counts characters, which equals bytes only in one-byte scripts. A length of 2
    // over a two-byte and a one-byte character gives 3 bytes.
    long bytes = TwoByteScript(script) ? CharCount2ByteLen(text, total - at, run.length, script) : run.length;
    // A run that reaches past the text is cut at its end, and a negative length becomes 0 and is
    // skipped without moving at.
    bytes = std::clamp(bytes, 0L, total - at);
    if (bytes < 1) continue;
    HandleOwner piece{nullptr};
    if (PtrToHand(text, &piece.h, bytes) != noErr) ReportMemory(MemError());
    at += bytes;
    // Going through UTF-16 is limited to file or client buffer output of a script other than 0;
    // other runs are written directly.
    WriteEscaped(piece.h, font, script, (IsToDisk() || clientBuffer) && script != 0);
  }
  if (at < total) {
    // Text the runs do not cover goes out as plain text rather than lost.
    HandleOwner rest{nullptr};
    if (PtrToHand(*copy.h + at, &rest.h, total - at) != noErr) ReportMemory(MemError());
    WriteEscaped(rest.h, 0, 0, false);
  }
}

// --- text output ------------------------------------------------------------------

void XMLExport::WriteBuffer(const void* text, long length, unsigned char convert, short script, unsigned char isUTF16,
                            short encoding) {
  if (!text || length <= 0) return;
  const long chars = CountChars(text, int32_t(length), script);
  // Counted before the destination test, so an export with no destination still works out
  // positions.
  curCharOffset += chars;
  if (!IsToBuffer() && !IsToDisk()) return;
  const char* out = static_cast<const char*>(text);
  long written = length;
  std::unique_ptr<char[]> converted;
  // With convert at 0 the bytes are written exactly as given, whatever the target encoding.
  if (convert) {
    const short from = isUTF16 ? short(U16String::kUTF16) : encoding;
    const short to = GetTargetEncoding();
    const long size = 4 * length + 4;
    // The trailing parentheses zero the block, so after a failed conversion the scans below still
    // find where the output ends.
    converted.reset(new char[size_t(size)]());
    try {
      U16String::ConvertToEncoding(text, int32_t(length), from, converted.get(), int32_t(size), to);
    } catch (KorlanErr& e) {
      e.GiveErr();  // what was converted is still written
    }
    if (to == U16String::kUTF16) {
      written = 0;
      while (written + 1 < size && (converted[size_t(written)] || converted[size_t(written) + 1])) written += 2;
      // UTF-16 files are big-endian; the units are native here.
      for (long i = 0; i < written; i += 2) std::swap(converted[size_t(i)], converted[size_t(i) + 1]);
    } else {
      written = long(strnlen(converted.get(), size_t(size)));
    }
    out = converted.get();
  }
  if (IsToBuffer() && buffer) {
    buffer->Append(out, written);
    // For memory output the offset becomes a byte count: 10 characters written as 20 bytes add 10
    // above and 10 here. File output keeps counting characters.
    curCharOffset += written - chars;
  } else if (IsToDisk() && fileRefNum) {
    filePending.append(out, size_t(written));
    // File output is collected and written in pieces of 65536 bytes or more; a smaller remainder
    // waits in filePending for another FlushFile.
    if (filePending.size() >= 65536) FlushFile();
  }
}

void XMLExport::FlushFile() {
  if (filePending.empty() || !fileRefNum) return;
  int32_t n = int32_t(filePending.size());
  const OSErr e = FSWrite(fileRefNum, &n, filePending.data());
  // Emptied before the error is thrown, so bytes of a failed write are not sent again by a later
  // flush.
  filePending.clear();
  if (e) throw KorlanErr(e);
}

void XMLExport::WriteBuffer(U16String& text, unsigned char convert) {
  // ToEncoding changes the string it is called on, so the caller's text is copied first.
  U16String copy(text);
  copy.ToEncoding(U16String::kDefault);
  WriteBuffer(copy.GetStrStart(), copy.BytesLen(), convert, 0, 0, U16String::kDefault);
}

void XMLExport::WriteU16StrBuff(const U16String& text, unsigned char convert, unsigned char isUTF16) {
  if (isUTF16 && text.GetEncoding() == U16String::kUTF16)
    WriteBuffer(U16String::U16STRSTART(text.GetString()), 2L * text.Len(), convert, 0, 1, U16String::kUTF16);
  else
    WriteBuffer(text.GetStrStart(), text.BytesLen(), convert, 0, 0, text.GetEncoding());
}

void XMLExport::WriteBuff(const unsigned char* text, long length, short script) {
  WriteBuffer(text, length, 1, script, 0, 52);
}

void XMLExport::AppendEOL(U16String& text) { text += sNewLine; }

// --- escaping ----------------------------------------------------------------------

bool XMLExport::ConvertContent(char** text, short font) {
  // Returns true only if the text was changed; a null handle or text that needs no escaping gives
  // false and leaves the handle alone.
  if (!text || !*text) return false;
  const short script = font ? USFontToScript(font) : short(0);
  const bool twoByte = TwoByteScript(script);
  // The curly quotes are Mac Roman's; other scripts use those bytes.
  const bool roman = script == 0;
  const long n = long(GetHandleSize(text));
  const auto* p = reinterpret_cast<const unsigned char*>(*text);
  std::string out;
  out.reserve(size_t(n) + 16);
  bool changed = false;
  for (long i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    // A lead byte at the very end has no trail byte and is handled as a single byte.
    if (twoByte && LeadByte(c, script) && i + 1 < n) {
      out += char(c);
      out += char(p[++i]);  // a trail byte is never markup
      continue;
    }
    const char* entity = nullptr;
    switch (c) {
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
      case '&':
        // A valid reference is copied whole, so "&#65;&b" becomes "&#65;&amp;b". Advancing by ref
        // - 1 leaves the last step to the loop.
        if (const size_t ref = CharReference(p + i, size_t(n - i))) {
          out.append(reinterpret_cast<const char*>(p + i), ref);
          i += long(ref) - 1;
          continue;
        }
        entity = "&amp;";
        break;
      case 0xD2:
      case 0xD3:
        if (roman) entity = "&quot;";
        break;
      case 0xD4:
      case 0xD5:
        if (roman) entity = "&apos;";
        break;
      default:
        if (c < 32 && c != '\t' && c != '\n' && c != '\r') {
          changed = true;  // XML 1.0 cannot carry it, not even as a reference
          continue;
        }
        break;
    }
    if (entity) {
      out += entity;
      changed = true;
    } else {
      out += char(c);
    }
  }
  if (!changed) return false;
  // Resizing can move the block and make p stale, so from here on only out is read.
  SetHandleSize(text, Size(out.size()));
  if (const OSErr e = MemError()) ReportMemory(e);
  std::memcpy(*text, out.data(), out.size());
  return true;
}

// Replaces the bytes from through to, both included, so at least one byte goes; a length of 0
// deletes them. With size 6, from 2, to 3 and length 4, the tail is 2 and the new size 8. The
// source bytes must not lie in the same handle, as its block may move and its tail is shifted
// before they are copied.
void XMLExport::ReplaceBytes(char** handle, long from, long to, const unsigned char* bytes, long length) {
  const long size = long(GetHandleSize(handle));
  if (from < 0 || to < from || to >= size || length < 0) return;
  const long tail = size - to - 1;
  const long newSize = from + length + tail;
  // Growing comes before the tail is moved and shrinking after it, so the move stays inside the
  // block both times.
  if (newSize > size) {
    SetHandleSize(handle, newSize);
    if (const OSErr e = MemError()) ReportMemory(e);
  }
  std::memmove(*handle + from + length, *handle + to + 1, size_t(tail));
  if (length) std::memcpy(*handle + from, bytes, size_t(length));
  if (newSize < size) SetHandleSize(handle, newSize);
}

long XMLExport::CharCount2ByteLen(const unsigned char* text, long length, long count, short script) {
  long at = 0;
  for (long c = 0; c < count && at < length; ++c) {
    // A lead byte without a following byte counts as one, so the result never exceeds length. For
    // 0x82 0xA0 0x41 in script 1, a count of 2 gives 3.
    at += LeadByte(text[at], script) && at + 1 < length ? 2 : 1;
  }
  return at;
}
