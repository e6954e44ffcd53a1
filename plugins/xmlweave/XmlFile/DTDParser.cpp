/*
 * Reads a DTD file with the Xerces parser and turns its grammar into a DTDTree. ParseDTD without
 * arguments asks for a file and reports errors; the overload taking a file loads the grammar and
 * calls MakeDTD. That first creates an element for each declaration, then has PopulateDTDTree
 * build the content models, adds entities and notations, and computes the follow sets last.
 * Particles refer to elements by index into the tree's element list, with mElementTable leading
 * from names to those indexes. The finished tree belongs to the parser until GetTree hands it
 * over.
 */
#include "xmlweave/DTDParser.h"

#include <xercesc/framework/XMLNotationDecl.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLStringTokenizer.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>
#include <xercesc/validators/DTD/DTDGrammar.hpp>
#include <xercesc/validators/common/ContentSpecNode.hpp>

#include <new>
#include <string>

#include "XercesText.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Doc.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/SafeParser.h"

XERCES_CPP_NAMESPACE_USE

using xmlweave::NewU16;

int32_t DTDParser::_nextDTDID = 1;
// Leaf particles made so far for the model being built. PopulateSubDTDTree resets it at the top of
// each model, and as it is shared by all parsers, two models must not be built at the same time.
int32_t DTDParser::childCount = 0;

namespace {

constexpr int16_t kStrings = 21000;
constexpr int16_t kPrompt = 11;

std::u16string Key(const XMLCh* s) { return s ? std::u16string(s) : std::u16string(); }

bool IsOccurrence(int type) {
  return type == ContentSpecNode::ZeroOrOne || type == ContentSpecNode::ZeroOrMore ||
         type == ContentSpecNode::OneOrMore;
}

// One occurrence for two directly nested ones: "(x+)?" is "x*".
int Combine(int outer, int inner) {
  if (outer == inner) return outer;
  // Two different occurrences always allow both none and many: "(x?)+" is "x*" just as "(x+)?" is.
  return ContentSpecNode::ZeroOrMore;
}

// The first node below `node` (an occurrence node) that is none, with the
// occurrence of the whole nest in occurrence.
const ContentSpecNode* Unnest(const ContentSpecNode* node, int& occurrence) {
  // For "((x+)?)+" this starts with one-or-more, combines with zero-or-one to zero-or-more, and
  // stays there through the innermost one. The result is null when the nest has nothing below it.
  occurrence = node->getType();
  const ContentSpecNode* child = node->getFirst();
  while (child && IsOccurrence(child->getType())) {
    occurrence = Combine(occurrence, child->getType());
    child = child->getFirst();
  }
  return child;
}

}  // namespace

DTDParser::DTDParser() : mTree(new DTDTree), mDTDID(0), mParseSuccessful(0) {
  mElementTable.max_load_factor(0.5f);
  mElementTable.rehash(64);
}

DTDParser::~DTDParser() { delete mTree; }

// Ownership passes to the caller and the parser keeps no tree, so a second call returns null.
// Parsing again with the same object after this would find no tree to fill.
DTDTree* DTDParser::GetTree() {
  DTDTree* t = mTree;
  mTree = nullptr;
  return t;
}

int32_t DTDParser::GetDTDFileName(FFileInfoRef file) {
  Str255 prompt;
  GetIndString(prompt, int16_t(kStrings + langid), kPrompt);
  static const OSType kTypes[] = {FourCC("TEXT")};
  return ad::adfile_4012(file, prompt, 1, kTypes);
}

void DTDParser::ParseDTD() {
  // Set right after the cursor call with -1, so that the handlers make the matching call with 0
  // just when it is due.
  bool busy = false;
  try {
    AutoFFileInfoRef file;
    if (GetDTDFileName(file) != 0) return;
    if (ad::adfile_4997(file, 2) != 1) return;
    FSSpec spec;
    if (int32_t err = ad::adfile_4993(file, &spec)) throw int16_t(err);
    int16_t ref = 0;
    // Opened and closed at once, to get a plain file error for an unreadable file before the
    // parser is set up.
    if (OSErr err = FSpOpenDF(&spec, fsRdPerm, &ref)) throw int16_t(err);
    FSClose(ref);
    ad::adcursor_427(-1);
    busy = true;
    ParseDTD(file);
    ad::adcursor_427(0);
  } catch (KorlanErr& e) {
    if (busy) ad::adcursor_427(0);
    e.GiveErr();
  } catch (int16_t n) {
    if (busy) ad::adcursor_427(0);
    KorlanErr(n).GiveErr();
  } catch (const std::bad_alloc&) {
    if (busy) ad::adcursor_427(0);
    KorlanErr(int16_t(memFullErr)).GiveErr();
  } catch (...) {
    if (busy) ad::adcursor_427(0);
    KorlanErr(1).GiveErr();
  }
}

void DTDParser::ParseDTD(FFileInfoRef file) {
  // Declared outside the try so that the handler at the end can free it if editing the text
  // throws.
  char* text = nullptr;
  try {
    uint8_t fileName[256] = {0}, name[256] = {0};
    if (int32_t err = ad::adfile_4171(file, fileName)) throw int16_t(err);
    ad::adnumstr_1093(name, fileName);
    ParserErrorHandler::SetPathName(name);
    FSSpec spec;
    if (int32_t err = ad::adfile_4993(file, &spec)) throw int16_t(err);
    FSRef ref;
    if (OSErr err = FSpMakeFSRef(&spec, &ref)) throw int16_t(err);
    UInt8 path[4096];
    if (OSStatus err = FSRefMakePath(&ref, path, sizeof path)) throw int16_t(err);
    TranscodeFromStr upath(path, XMLString::stringLen(reinterpret_cast<const char*>(path)), "UTF-8");

    ParserErrorHandler handler;
    auto safe = MakeSafeParser<DeclSAXParser>(&handler, true);
    safe->GrowByRegions();  // the grammar goes when the model is made
    DeclSAXParser& parser = **safe;
    parser.setExitOnFirstFatalError(true);
    parser.setValidationScheme(SAXParser::Val_Auto);
    Grammar* grammar = nullptr;
    try {
      grammar = parser.loadGrammar(upath.str(), Grammar::DTDGrammarType, false);
    } catch (const OutOfMemoryException&) {
      // The exception has two causes. Real lack of memory is thrown on as memFullErr; passing the
      // expansion limit is given to the handler as a parse error at position 0, 0.
      if (!safe->ExpansionLimitReached()) throw int16_t(memFullErr);
      const std::u16string text = safe->ExpansionLimitText(u"DTD");
      handler.error(SAXParseException(text.c_str(), nullptr, upath.str(), 0, 0));
    }
    // Parse errors do not throw: the file's text is loaded and offered through EditXML, and the
    // caller learns of the failure from mParseSuccessful.
    if (handler.ErrorsSeen()) {
      mParseSuccessful = 0;
      text = Doc::CreateCharFileBuffer(upath.str());
      handler.SetTextBuffer(text);
      handler.EditXML();
      // The handler must let go of the buffer before it is deleted.
      handler.SetTextBuffer(nullptr);
      delete[] text;
      return;
    }
    if (!grammar || grammar->getGrammarType() != Grammar::DTDGrammarType) throw KorlanErr(1);
    safe->ReleaseRegionTail();  // the model is made beside the grammar
    auto* dtd = static_cast<DTDGrammar*>(grammar);
    ElemEnum elements = dtd->getElemEnumerator();
    // A DTD without element declarations skips MakeDTD, since PopulateDTDTree throws when there is
    // no root name. The tree then stays empty but still gets its name and ID.
    if (elements.hasMoreElements()) {
      SetRootElemId(elements.nextElement().getId());
      MakeDTD(dtd, &parser.ParameterEntities());
    }
    mTree->SetDTDName(name);
    mParseSuccessful = 1;
    AssignNewID();
  } catch (...) {
    delete[] text;
    mParseSuccessful = 0;
    throw;
  }
}

void DTDParser::MakeDTD(DTDGrammar* grammar, const std::vector<const DTDEntityDecl*>* parameterEntities) {
  mElemEnum = std::make_unique<ElemEnum>(grammar->getElemEnumerator());
  // Without a root chosen beforehand, the first declaration the grammar enumerates becomes the
  // root.
  if (!mRootSet) {
    ElemEnum first = grammar->getElemEnumerator();
    if (first.hasMoreElements()) SetRootElemId(first.nextElement().getId());
  }
  const auto* rootDecl =
      mRootSet ? static_cast<const DTDElementDecl*>(grammar->getElemDecl(unsigned(mRootElemId))) : nullptr;
  std::vector<DTDElement*>& elements = mTree->GetElements();
  mDeclIndex.clear();
  // This loop and the one in PopulateDTDTree must walk the declarations in the same order, as
  // mDeclIndex is matched by position. All declared names are in the table before any model is
  // built, so a model can refer to an element declared after it.
  mElemEnum->Reset();
  while (mElemEnum->hasMoreElements()) {
    const DTDElementDecl& decl = mElemEnum->nextElement();
    DTDElement* e = CreateDTDElement(&decl, 0);
    elements.push_back(e);
    FillAttributeTable(&decl, e);
    mElementTable[Key(decl.getKey())] = {decl.getKey(), int32_t(elements.size() - 1)};
    mDeclIndex.push_back(int32_t(elements.size() - 1));
  }
  PopulateDTDTree(mTree, rootDecl ? rootDecl->getFullName() : nullptr, grammar);
  NameIdPoolEnumerator<DTDEntityDecl> entities = grammar->getEntityEnumerator();
  NameIdPoolEnumerator<XMLNotationDecl> notations = grammar->getNotationEnumerator();
  FillEntityNotations(entities, notations);
  if (parameterEntities)
    for (const DTDEntityDecl* e : *parameterEntities) mTree->GetPEDecls().push_back(new PDecl(e));
  // Has to come last: it numbers the leaves of every model and sizes the sets by their count, so
  // particles added later would have neither position nor sets.
  mTree->CreateFollowSets();
}

DTDElement* DTDParser::CreateDTDElement(const DTDElementDecl* decl, uint8_t kind) {
  auto* e = new DTDElement;
  if (U16String* name = NewU16(decl->getFullName())) e->TakeName(name);
  e->SetType(kind);
  // An element with a children model matches no case and keeps the content type the constructor
  // gave it.
  switch (decl->getModelType()) {
    case DTDElementDecl::Empty: e->SetContentDataType(kEmptyContent); break;
    case DTDElementDecl::Any: e->SetContentDataType(kAnyContent); break;
    case DTDElementDecl::Mixed_Simple: e->SetContentDataType(kMixedContent); break;
    default: break;
  }
  e->SetIsInternal(1);
  return e;
}

void DTDParser::FillAttributeTable(const DTDElementDecl* decl, DTDElement* element) {
  if (!decl->hasAttDefs()) return;
  // The library keeps one definition of each name: into a new list they go
  // without a search for one of the same name.
  const bool fresh = !element->GetAttList();
  if (fresh) element->SetAttList(new DTDAttList(element));
  DTDAttList* list = element->GetAttList();
  XMLAttDefList& defs = decl->getAttDefList();
  for (XMLSize_t k = 0; k < defs.getAttDefCount(); ++k) {
    const XMLAttDef& def = defs.getAttDef(k);
    std::unique_ptr<U16String> name(NewU16(def.getFullName()));
    uint16_t type = kAttNone;
    switch (def.getType()) {
      case XMLAttDef::CData: type = kAttCDATA; break;
      case XMLAttDef::ID: type = kAttID; break;
      case XMLAttDef::IDRef: type = kAttIDREF; break;
      case XMLAttDef::IDRefs: type = kAttIDREFS; break;
      case XMLAttDef::Entity: type = kAttENTITY; break;
      case XMLAttDef::Entities: type = kAttENTITIES; break;
      case XMLAttDef::NmToken: type = kAttNMTOKEN; break;
      case XMLAttDef::NmTokens: type = kAttNMTOKENS; break;
      case XMLAttDef::Notation: type = kAttNOTATION; break;
      case XMLAttDef::Enumeration: type = kAttEnumeration; break;
      default: break;
    }
    std::unique_ptr<ArrayOfPtrsTo<U16String>> values;
    // The tokenizer splits the allowed names at spaces, so "a b c" gives three values.
    if ((type == kAttNOTATION || type == kAttEnumeration) && def.getEnumeration()) {
      values = std::make_unique<ArrayOfPtrsTo<U16String>>(true);
      static const XMLCh kSpace[] = {u' ', 0};
      XMLStringTokenizer tokens(def.getEnumeration(), kSpace);
      while (tokens.hasMoreTokens()) values->AddArrayItem(NewU16(tokens.nextToken(), U16String::kDefault));
    }
    uint16_t kind = kDefNone;
    switch (def.getDefaultType()) {
      case XMLAttDef::Required: kind = kDefRequired; break;
      case XMLAttDef::Implied: kind = kDefImplied; break;
      case XMLAttDef::Fixed:
      // Folded into fixed, because the value has to be kept and just the fixed and default kinds
      // keep one.
      case XMLAttDef::Required_And_Fixed: kind = kDefFixed; break;
      case XMLAttDef::Default: kind = kDefValue; break;
      default: break;
    }
    std::unique_ptr<U16String> value;
    if ((kind == kDefFixed || kind == kDefValue) && def.getValue())
      value.reset(NewU16(def.getValue(), U16String::kDefault));
    // AddNewAttribute is given the name itself, while AddAttribute just borrows it and the
    // unique_ptr deletes it afterwards. The values and the default are released to the list in
    // both cases.
    if (fresh)
      list->AddNewAttribute(name.release(), type, values.release(), kind, value.release());
    else
      list->AddAttribute(name.get(), type, values.release(), kind, value.release());
  }
}

void DTDParser::FillEntityNotations(NameIdPoolEnumerator<DTDEntityDecl>& entities,
                                    NameIdPoolEnumerator<XMLNotationDecl>& notations) {
  while (notations.hasMoreElements()) mTree->GetNDecls().push_back(new NDecl(&notations.nextElement()));
  while (entities.hasMoreElements()) {
    const DTDEntityDecl& e = entities.nextElement();
    // Skips the entities predefined by XML, such as lt and amp, which the DTD did not declare.
    if (e.getIsSpecialChar()) continue;
    if (e.getIsParameter())
      mTree->GetPEDecls().push_back(new PDecl(&e));
    else
      mTree->GetGEDecls().push_back(new GDecl(&e));
  }
}

// Finds the element of that name or adds one marked undefined. With three declared elements, a
// model naming an undeclared one creates index 3, and later mentions of the name get 3 again. The
// list can therefore grow while models are being built.
int32_t DTDParser::ElementIndex(const XMLCh* name) {
  const std::u16string_view key = name ? std::u16string_view(name) : std::u16string_view();
  if (const auto found = mElementTable.find(key); found != mElementTable.end()) return found->second.index;
  const auto it = mElementTable.try_emplace(Key(name)).first;
  auto* e = new DTDElement;
  e->TakeName(NewU16(name ? name : u""));
  e->SetUndefined(1);
  std::vector<DTDElement*>& elements = mTree->GetElements();
  elements.push_back(e);
  const int32_t index = int32_t(elements.size() - 1);
  it->second = {name, index};
  return index;
}

void DTDParser::PopulateDTDTree(DTDTree* tree, const XMLCh* rootName, DTDGrammar* grammar) {
  if (!rootName) throw KorlanErr(1);
  static const XMLCh kEmpty[] = {0};
  // The grammar returns its own declaration object, so the loop below can recognise the root by
  // address.
  const XMLElementDecl* rootDecl = grammar->getElemDecl(0, kEmpty, rootName, 0);
  mElemEnum->Reset();
  // The declarations come in the order MakeDTD numbered them: each one's
  // element is known without a look-up by name.
  for (size_t k = 0; mElemEnum->hasMoreElements(); ++k) {
    const DTDElementDecl& decl = mElemEnum->nextElement();
    const int32_t index = k < mDeclIndex.size() ? mDeclIndex[k] : ElementIndex(decl.getKey());
    DTDItem* item = CreateDTDItem(&decl, kElementRef, 0, true, index);
    tree->GetElements()[size_t(index)]->SetContentModel(item);
    // A model of one leaf, such as "(a)", leaves its root with connection kLeaf although it has a
    // child. CalculateLeaves would then give the root a position of its own; with a single child,
    // a choice means the same as a sequence.
    if (PopulateSubDTDTree(tree, item, decl.getContentSpec(), 0, true) == 1) item->SetConnection(kChoice);
    if (&decl == rootDecl) {
      tree->SetRootItem(item);
      item->SetRootFlag(1);
    }
    tree->InsertElement(item);
  }
}

DTDItem* DTDParser::CreateDTDItem(const DTDElementDecl* decl, uint8_t kind, int occurrenceType, bool top,
                                  int32_t index) {
  auto* item = new DTDItem;
  item->SetID(mTree->NextItemID());
  // Stores the index and the address of the list, not a pointer to the element, so it remains
  // valid when ElementIndex lengthens the list. A negative index asks for a look-up by name.
  item->SetPRef(index >= 0 ? index : ElementIndex(decl->getFullName()), &mTree->GetElements());
  item->SetType(kind);
  switch (decl->getModelType()) {
    // EMPTY and ANY have no particles, so connection and occurrence are left as constructed.
    case DTDElementDecl::Any: item->SetContentDataType(kAnyContent); return item;
    case DTDElementDecl::Empty: item->SetContentDataType(kEmptyContent); return item;
    case DTDElementDecl::Mixed_Simple: item->SetContentDataType(kMixedContent); break;
    default: break;
  }
  // A nest of occurrence nodes at the top counts as one: the root takes the
  // type of the node below the nest (a single level reads the child's).
  const ContentSpecNode* spec = decl->getContentSpec();
  if (spec && occurrenceType == 0 && IsOccurrence(spec->getType()) && spec->getFirst()) {
    int nested = 0;
    // For "(a,b)+" the root gets the type Sequence and occurs once. The "+" goes to a group that
    // PopulateSubDTDTree makes below the root and that holds a and b.
    if (const ContentSpecNode* below = Unnest(spec, nested)) occurrenceType = below->getType();
  }
  DTDItemSettings(spec, item, occurrenceType, top);
  return item;
}

// Sets connection and occurrence from the node and from occurrenceType, which is the type of the
// node above. Types 1 to 3 are occurrences and apply to this item; 4 and 5 are choice and
// sequence, which say nothing about repetition, so the item occurs once.
void DTDParser::DTDItemSettings(const ContentSpecNode* node, DTDItem* item, int occurrenceType, bool top) {
  if (!node) return;
  int c = node->getType();
  if ((occurrenceType == ContentSpecNode::Choice || occurrenceType == ContentSpecNode::Sequence) &&
      c != ContentSpecNode::Choice && c != ContentSpecNode::Sequence)
    c = occurrenceType;
  uint8_t connection = c == ContentSpecNode::Choice     ? kChoice
                       : c >= 0 && c <= 3               ? kLeaf
                       : c == ContentSpecNode::Sequence ? kSequence
                                                        : kOtherConnection;
  // A particle naming an element is always a leaf, even where the type was taken from the group
  // around it.
  if (!top && item->GetType() != kGroup) connection = kLeaf;
  // Comes after the leaf rule so that a mixed model is a choice in every case, including
  // "(#PCDATA)" alone.
  if (item->GetContentDataType() == kMixedContent) connection = kChoice;
  item->SetConnection(connection);
  uint8_t occurrence;
  switch (occurrenceType) {
    case 0: occurrence = kOnce; break;
    case 1: occurrence = kOptional; break;
    case 2: occurrence = kZeroOrMore; break;
    case 3: occurrence = kOneOrMore; break;
    case 4:
    case 5: occurrence = kOnce; break;
    default: occurrence = kOtherOccurrence; break;
  }
  item->SetOccur(occurrence);
}

// Walks the library's binary tree and hangs the particles under parent, merging nested nodes of
// one kind into a flat list. The return value is the running leaf count of the whole model, not of
// this branch.
int32_t DTDParser::PopulateSubDTDTree(DTDTree* tree, DTDItem* parent, const ContentSpecNode* node, int parentType,
                                      bool top) {
  // Just the outermost call passes 0. The reset comes before the null test, so an EMPTY element
  // following "(a)" reports 0 and not the 1 left behind.
  if (parentType == 0) childCount = 0;
  if (!node) return childCount;
  const int type = node->getType();
  if (type == ContentSpecNode::Leaf || type == ContentSpecNode::Choice || type == ContentSpecNode::Sequence) {
    // Character data makes no particle and is not counted; the mixed content type of the root
    // stands for it.
    if (type == ContentSpecNode::Leaf && node->getElement() &&
        node->getElement()->getURI() == XMLElementDecl::fgPCDataElemId)
      return childCount;
    const bool mixedParent = parent->GetContentDataType() == kMixedContent;
    // The library stores "(a,b,c)" as a sequence of a and a sequence of b and c; the inner one
    // matches parentType, so all three leaves land under one parent. In "(a,(b|c))" the choice
    // differs from the sequence and gets a group of its own.
    if (type != ContentSpecNode::Leaf && (type == parentType || parentType == 0 || mixedParent)) {
      PopulateSubDTDTree(tree, parent, node->getFirst(), type, false);
      PopulateSubDTDTree(tree, parent, node->getSecond(), type, false);
      // Mixed content may repeat in any order, so "(#PCDATA|a|b)*" becomes a root that occurs zero
      // or more times, with the leaves a and b.
      if (mixedParent) parent->SetOccur(kZeroOrMore);
      return childCount;
    }
    auto* particle = new DTDItem;
    if (type == ContentSpecNode::Leaf) ++childCount;
    particle->SetID(tree->NextItemID());
    // A node without an element is a choice or sequence in parentheses. The type is set before
    // DTDItemSettings, which would otherwise make the particle a leaf.
    if (!node->getElement()) particle->SetType(kGroup);
    DTDItemSettings(node, particle, parentType, top);
    if (node->getElement()) {
      particle->SetPRef(ElementIndex(node->getElement()->getRawName()), &tree->GetElements());
      tree->InsertItem(particle, parent, kInsertLastItem);
    } else {
      tree->InsertItem(particle, parent, kInsertLastItem);
      // The children go under the new group, and passing its type lets deeper nodes of the same
      // kind merge into it.
      PopulateSubDTDTree(tree, particle, node->getFirst(), type, false);
      PopulateSubDTDTree(tree, particle, node->getSecond(), type, false);
    }
  } else if (IsOccurrence(type)) {
    // Directly nested occurrences combine; the particle made for the node
    // below them carries the combination.
    int occurrence = type;
    const ContentSpecNode* below = Unnest(node, occurrence);
    // Passing the combined occurrence as parentType gives it to the next particle. Being neither 0
    // nor a group type, it also keeps "(a,b)+" from merging into its parent, where the "+" would
    // be lost; a mixed parent merges regardless.
    PopulateSubDTDTree(tree, parent, below, occurrence, false);
  }
  return childCount;
}
