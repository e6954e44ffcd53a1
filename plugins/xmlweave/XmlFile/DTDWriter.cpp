// The DOCTYPE declaration and the internal subset of an export.
#include <initializer_list>
#include <string>
#include <string_view>

#include "xmlweave/XMLExport.h"

namespace {

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

std::string Text(const U16String* s) {
  if (!s) return {};
  U16String copy(*s);
  copy.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(copy.GetStrStart()), size_t(copy.BytesLen()));
}

const char* Occurrence(uint8_t o) {
  switch (o) {
    case kOptional: return "?";
    case kZeroOrMore: return "*";
    case kOneOrMore: return "+";
    default: return "";
  }
}

const char* Separator(const DTDItem* group) { return group->GetConnection() == kSequence ? "," : "|"; }

// `t` with each character of `special` as its decimal character reference.
std::string CharRefs(const std::string& t, std::string_view special) {
  std::string out;
  for (char c : t) {
    if (special.find(c) != std::string_view::npos)
      out += "&#" + std::to_string(int(static_cast<unsigned char>(c))) + ";";
    else
      out += c;
  }
  return out;
}

// Entity text: the three characters that would end or expand it, and a
// carriage return, which a reader would take for a line end.
std::string EntityText(const std::string& t) { return CharRefs(t, "%&\"\r"); }

// A default value inside double quotes: a raw '&' or '<' would make the
// declaration ill-formed, and a reader turns raw white space other than
// the blank into blanks.
std::string AttValue(const std::string& t) { return CharRefs(t, "&<\"\t\n\r"); }

// A system or public literal: between double quotes unless it holds one
// (a system identifier may, and cannot then hold a single quote).
std::string Literal(const std::string& t) {
  const char q = t.find('"') == std::string::npos ? '"' : '\'';
  return q + t + q;
}

// " PUBLIC pub sys", " PUBLIC pub" or " SYSTEM sys" of an external identifier;
// a system identifier that is there but empty is written as "".
std::string ExternalID(const U16String* pub, const U16String* sys, bool systemRequired) {
  if (pub) {
    std::string s = " PUBLIC " + Literal(Text(pub));
    if (sys || systemRequired) s += " " + Literal(Text(sys));
    return s;
  }
  return " SYSTEM " + Literal(Text(sys));
}

U16String Piece(const std::string& bytes) {
  return U16String(bytes.data(), int32_t(bytes.size()), 0, U16String::kDefault);
}

}  // namespace

namespace {

// A DTD known by its name alone is named in the DOCTYPE, its declarations
// left out.
bool NamedOnly(const DTDTree* dtd, bool standalone) {
  return !standalone && dtd && !dtd->GetExtSubsetSystemID() && dtd->GetDTDName();
}

}  // namespace

void XMLExport::WriteDocTypeDecl() {
  WriteLineBreak();
  WriteText("<!DOCTYPE ");
  XMLItem* root = tree->GetXMLRoot();
  WriteName(root ? root->GetTagName() : nullptr);
  DTDTree* dtd = tree->GetDTD();
  const bool named = NamedOnly(dtd, options & kOptStandalone);
  if (!(options & kOptStandalone) && dtd) {
    if (U16String* system = dtd->GetExtSubsetSystemID()) {
      WriteText(ExternalID(dtd->GetExtSubsetPublicID(), system, true));
    } else if (named) {
      const uint8_t* n = dtd->GetDTDName();
      WriteText(Cat({" SYSTEM \"", std::string(reinterpret_cast<const char*>(n + 1), n[0]), "\""}));
    }
  }
  WriteText(" [");
  WriteLineBreak();
  if (!named && dtd) WriteDTDDecls();
  WriteText("]>");
  WriteLineBreak();
}

bool XMLExport::DeclaresInternally(const DTDElement* element) const {
  const bool all = options & kOptStandalone;
  return element && !NamedOnly(tree->GetDTD(), all) && !element->IsUndefined() && (all || element->IsInternal());
}

void XMLExport::WriteDTDDecls() {
  DTDTree* dtd = tree->GetDTD();
  const bool all = options & kOptStandalone;
  for (GDecl* g : dtd->GetGEDecls())
    if (all || g->IsInternal()) WriteGEDecl(g);
  for (PDecl* p : dtd->GetPEDecls())
    if (all || p->IsInternal()) WritePEDecl(p);
  for (NDecl* n : dtd->GetNDecls())
    if (all || n->IsInternal()) WriteNotationDecl(n);
  for (DTDElement* e : dtd->GetElements()) {
    if (!DeclaresInternally(e)) continue;
    WriteElementDecl(e);
    WriteAttlistDecl(e);
  }
}

void XMLExport::WriteElementDecl(DTDElement* element) {
  WriteText("<!ELEMENT ");
  WriteName(element->GetName());
  U16String text(uint8_t(0), int16_t(52));
  DTDItem* r = element->GetContentModel();
  switch (element->GetContentDataType()) {
    case kAnyContent: text += reinterpret_cast<const uint8_t*>("\5 ANY>"); break;
    case kEmptyContent: text += reinterpret_cast<const uint8_t*>("\7 EMPTY>"); break;
    case kMixedContent:
      text += Piece(" (#PCDATA");
      if (r)
        for (DTDItem* c = r->GetChild(); c; c = c->GetNext()) {
          text += Piece(Separator(r));
          AppendContentParticle(text, c);
        }
      text += Piece(std::string(")") + (r ? Occurrence(r->GetOccurrence()) : "") + ">");
      break;
    default:
      text += Piece(" (");
      if (r)
        for (DTDItem* c = r->GetChild(); c; c = c->GetNext()) {
          if (c != r->GetChild()) text += Piece(Separator(r));
          AppendContentParticle(text, c);
        }
      text += Piece(std::string(")") + (r ? Occurrence(r->GetOccurrence()) : "") + ">");
      break;
  }
  AppendEOL(text);
  WriteBuffer(text, 1);
}

// Names are written through the buffer writer as they come, so the text
// gathered so far goes out first.
void XMLExport::AppendContentParticle(U16String& text, DTDItem* item) {
  if (U16String* name = item->GetName()) {
    WriteBuffer(text, 1);
    text = U16String(uint8_t(0), int16_t(52));
    WriteName(name);
  } else {
    text += Piece(" (");
    for (DTDItem* c = item->GetChild(); c; c = c->GetNext()) {
      if (c != item->GetChild()) text += Piece(Separator(item));
      AppendContentParticle(text, c);
    }
    text += Piece(")");
  }
  text += Piece(Occurrence(item->GetOccurrence()));
}

void XMLExport::WriteAttlistDecl(DTDElement* element) {
  DTDAttList* list = element->GetAttList();
  if (!list) return;
  WriteText("<!ATTLIST ");
  WriteName(element->GetName());
  U16String text(uint8_t(0), int16_t(52));
  for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
    AppendEOL(text);
    text += Piece("\t");
    AppendAttDef(text, list->GetAt(i));
  }
  text += Piece(">");
  AppendEOL(text);
  WriteBuffer(text, 1);
}

void XMLExport::AppendAttDef(U16String& text, DTDAttribute* a) {
  text += Piece(" ");
  WriteBuffer(text, 1);
  text = U16String(uint8_t(0), int16_t(52));
  WriteName(a->GetName());
  static const char* const kTypes[] = {" CDATA", " CDATA", " ID", " IDREF", " IDREFS", " ENTITY",
                                       " ENTITIES", " NMTOKEN", " NMTOKENS", " NOTATION", ""};
  const uint16_t type = a->GetType();
  text += Piece(type <= 10 ? kTypes[type] : " CDATA");
  if ((type == kAttNOTATION || type == kAttEnumeration) && a->GetTypeData() && a->GetTypeData()->CountArrayItems()) {
    std::string values = " (";
    for (int32_t i = 0; i < a->GetTypeData()->CountArrayItems(); ++i) {
      if (i) values += '|';
      values += Text(a->GetTypeData()->GetAt(i));
    }
    text += Piece(values + ")");
  }
  switch (a->GetDefValType()) {
    case kDefRequired: text += Piece(" #REQUIRED"); break;
    case kDefImplied: text += Piece(" #IMPLIED"); break;
    case kDefFixed: text += Piece(" #FIXED"); break;
    default: break;
  }
  if (U16String* v = a->GetDefValData()) text += Piece(Cat({" \"", AttValue(Text(v)), "\""}));
}

void XMLExport::WriteNotationDecl(NDecl* n) {
  // A notation alone may name a public identifier without a system one.
  const std::string s = Cat({"<!NOTATION ", Text(n->GetName()), ExternalID(n->GetPublicId(), n->GetSystemId(), false)});
  WriteText(s + ">\r");
}

void XMLExport::WriteGEDecl(GDecl* e) {
  std::string s = Cat({"<!ENTITY ", Text(e->GetName()), " "});
  if (e->GetText()) {
    s += Cat({"\"", EntityText(Text(e->GetText())), "\""});
  } else {
    s += ExternalID(e->GetPublicId(), e->GetSystemId(), true);
    if (e->GetNotation()) s += Cat({" NDATA ", Text(e->GetNotation())});
  }
  WriteText(s + ">\r");
}

void XMLExport::WritePEDecl(PDecl* e) {
  std::string s = Cat({"<!ENTITY % ", Text(e->GetName()), " "});
  if (e->GetText()) {
    s += Cat({"\"", EntityText(Text(e->GetText())), "\""});
  } else {
    s += ExternalID(e->GetPublicId(), e->GetSystemId(), true);
  }
  WriteText(s + ">\r");
}
