// The layout DOM: the implementation behind "Folian 6.0" and the document it
// builds from the model. Everything else a DOM implementation offers goes to
// Xerces-C's own ("Core").
#include "vfhost/LayoutDom.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <map>
#include <vector>

#include "carbonlite/TextUtils.h"

XERCES_CPP_NAMESPACE_USE

namespace vfhost {
namespace {

const XMLCh kFeature[] = u"Folian 6.0";
const XMLCh kDocumentName[] = u"FLDOM";

// The source below answers to kFeature alone, so this lookup cannot come back to
// LayoutImplementation and recurse.
DOMImplementation* Core() { return DOMImplementationRegistry::getDOMImplementation(u"Core"); }

// Differs from the Xerces-C implementation in two places, the feature test and the named
// createDocument; everything else is passed on.
class LayoutImplementation : public DOMImplementation {
 public:
  bool hasFeature(const XMLCh* feature, const XMLCh* version) const override {
    // The version is not looked at for this feature.
    if (XMLString::equals(feature, kFeature)) return true;
    return Core()->hasFeature(feature, version);
  }
  DOMDocumentType* createDocumentType(const XMLCh* name, const XMLCh* publicId, const XMLCh* systemId) override {
    return Core()->createDocumentType(name, publicId, systemId);
  }
  DOMDocument* createDocument(const XMLCh* ns, const XMLCh* name, DOMDocumentType* type,
                              MemoryManager* const manager) override {
    // This exact combination asks for the shared layout document, not a new one. It stays owned
    // here until RemoveLayoutDom releases it, and the memory manager is not used for it.
    if (!ns && !type && XMLString::equals(name, kDocumentName)) return LayoutDocument();
    return Core()->createDocument(ns, name, type, manager);
  }
  void* getFeature(const XMLCh* feature, const XMLCh* version) const override {
    return Core()->getFeature(feature, version);
  }
  DOMDocument* createDocument(MemoryManager* const manager) override { return Core()->createDocument(manager); }
  DOMLSParser* createLSParser(const DOMImplementationLSMode mode, const XMLCh* const schema,
                              MemoryManager* const manager, XMLGrammarPool* const pool) override {
    return Core()->createLSParser(mode, schema, manager, pool);
  }
  DOMLSSerializer* createLSSerializer(MemoryManager* const manager) override {
    return Core()->createLSSerializer(manager);
  }
  DOMLSInput* createLSInput(MemoryManager* const manager) override { return Core()->createLSInput(manager); }
  DOMLSOutput* createLSOutput(MemoryManager* const manager) override { return Core()->createLSOutput(manager); }
};

LayoutImplementation gImplementation;

// Created anew for each request and deleted by its own release; the implementation it lists is
// static and remains.
class OneImplementation : public DOMImplementationList {
 public:
  DOMImplementation* item(XMLSize_t index) const override { return index == 0 ? &gImplementation : nullptr; }
  XMLSize_t getLength() const override { return 1; }
  void release() override { delete this; }
};

class LayoutSource : public DOMImplementationSource {
 public:
  DOMImplementation* getDOMImplementation(const XMLCh* features) const override {
    // The whole string must match, so a request that names further features gets null.
    return XMLString::equals(features, kFeature) ? &gImplementation : nullptr;
  }
  DOMImplementationList* getDOMImplementationList(const XMLCh* features) const override {
    return XMLString::equals(features, kFeature) ? new OneImplementation : nullptr;
  }
};

LayoutSource gSource;
// True between Initialize and Terminate, which keeps the two calls paired however often a plug-in
// is started.
bool gHeld = false;
// Null until the document is first asked for. Add creates its elements through it, so it must be
// set before anything is built.
DOMDocument* gDocument = nullptr;

std::u16string Text(const std::string& roman) {
  std::u16string out;
  // Taken as unsigned, since bytes above 0x7F would otherwise turn negative before the conversion.
  for (unsigned char c : roman) out += char16_t(cl::RomanToUnicode(c));
  return out;
}
std::u16string Number(int32_t value) { return Text(std::to_string(value)); }
// Fixed values in points, as short as they go.
std::u16string Points(Fixed value) {
  char text[32];
  // Fixed holds 16 fraction bits, so 98304 gives 1.5. Four significant digits are kept: 123.4567
  // becomes 123.5.
  snprintf(text, sizeof text, "%.4g", value / 65536.0);
  return Text(text);
}

DOMElement* Add(DOMNode* parent, const char16_t* name) {
  DOMElement* e = gDocument->createElement(name);
  parent->appendChild(e);
  return e;
}
void Set(DOMElement* e, const char16_t* name, const std::u16string& value) { e->setAttribute(name, value.c_str()); }

// Pages count from 1 and the vector from 0, so page 3 reads entry 2. A page outside the layout
// gives 0.
int16_t SpreadOf(const Layout& l, const Box& b) {
  return b.page >= 1 && size_t(b.page) <= l.pages.size() ? l.pages[size_t(b.page - 1)].spread : int16_t(0);
}

// Groups are left out as boxes of their own, while their members are tested one by one like other
// boxes.
bool Shown(const Box* b) { return b && !b->group && b->page >= 1; }

void AddBox(DOMElement* objects, const Box& b) {
  DOMElement* e = Add(objects, u"box");
  Set(e, u"ID", Number(b.uniqueId));
  Set(e, u"name", Text(b.name));
  Set(e, u"kind", b.kind == BoxKind::Picture ? u"picture" : u"text");
  // The names must stay in the order of the frame's four values.
  static const char16_t* const kEdges[4] = {u"top", u"left", u"bottom", u"right"};
  for (int k = 0; k < 4; ++k) Set(e, kEdges[k], Points(b.frame[k]));
  Set(e, u"angle", Points(b.angle));
}

void AddLayout(DOMElement* spaces, Layout& l) {
  DOMElement* space = Add(spaces, u"layoutSpace");
  Set(space, u"ID", Number(l.ref));
  Set(space, u"name", Text(l.name));
  DOMElement* layout = Add(space, u"layout");
  // Both passes create an element for every spread of the layout; what differs is which boxes go
  // in, by their onMaster flag.
  for (bool master : {true, false}) {
    DOMElement* spreads = Add(layout, master ? u"masterSpreads" : u"spreads");
    std::map<int16_t, DOMElement*> objects;
    for (const Page& p : l.pages)
      if (!objects.count(p.spread)) {
        DOMElement* spread = Add(spreads, u"spread");
        Set(spread, u"ID", Number(model().spreadUniqueId(l, p.spread)));
        objects[p.spread] = Add(spread, u"layoutObjects");
      }
    for (int32_t ref : l.boxes) {
      const Box* b = model().box(ref);
      if (!Shown(b) || b->onMaster != master) continue;
      auto it = objects.find(SpreadOf(l, *b));
      // A box whose spread has no element here, such as one on a page outside the layout, is left
      // out.
      if (it != objects.end()) AddBox(it->second, *b);
    }
  }
}

// One picture per file its project's picture boxes show, with a rule
// listing those boxes.
void AddPictures(DOMElement* rules, DOMElement* pictures, const std::vector<Layout*>& layouts) {
  std::map<std::string, std::pair<DOMElement*, DOMElement*>> byFile;  // file -> (picture, rule items)
  for (Layout* l : layouts)
    for (int32_t ref : l->boxes) {
      const Box* b = model().box(ref);
      if (!Shown(b) || b->kind != BoxKind::Picture || b->pictureFile.empty()) continue;
      // The first box that shows a file creates its picture and rule; later ones only add an item
      // to that rule.
      auto [it, added] = byFile.try_emplace(b->pictureFile);
      if (added) {
        // The size already includes the new entry, so ids run 1, 2, 3. They start over for each
        // project, as the map is local.
        const std::u16string id = Number(int32_t(byFile.size()));
        DOMElement* picture = Add(pictures, u"picture");
        Set(picture, u"ID", id);
        // The name is what follows the last colon: "Disk:Art:logo.tif" gives "logo.tif", and a
        // path without a colon is used whole.
        const size_t colon = b->pictureFile.rfind(':');
        Set(picture, u"fileName", Text(colon == std::string::npos ? b->pictureFile : b->pictureFile.substr(colon + 1)));
        Set(picture, u"filePath", Text(b->pictureFile));
        DOMElement* rule = Add(rules, u"pictureRule");
        Set(rule, u"pictureID", id);
        it->second = {picture, Add(rule, u"items")};
      }
      Set(Add(it->second.second, u"item"), u"itemID", Text(LayoutItemId(*b)));
    }
}

// Empties the root element and fills it again, so the document and its root stay the same objects
// across a refresh. Nodes below the root are released and must not be kept.
void Build() {
  while (DOMNode* old = gDocument->getDocumentElement()->getFirstChild())
    gDocument->getDocumentElement()->removeChild(old)->release();
  DOMElement* root = gDocument->getDocumentElement();
  std::map<int32_t, std::vector<Layout*>> byProject;
  // The map sorts by ref, so this keeps the order in which projects first appear: layouts of
  // projects 7, 3, 7 list 7 before 3.
  std::vector<int32_t> order;
  for (size_t i = 0; Layout* l = model().layoutAt(i); ++i) {
    if (!model().project(l->project)) continue;
    if (!byProject.count(l->project)) order.push_back(l->project);
    byProject[l->project].push_back(l);
  }
  const Layout* current = model().layoutByNumber(model().currentDocument);
  // Empty when there is no current layout or its project is unknown.
  Set(root, u"activeProject", current && model().project(current->project) ? Number(current->project) : u"");
  DOMElement* projects = Add(root, u"projects");
  for (int32_t ref : order) {
    DOMElement* project = Add(projects, u"project");
    Set(project, u"ID", Number(ref));
    Set(project, u"name", Text(model().project(ref)->name));
    DOMElement* rules = Add(Add(project, u"designRule"), u"layoutPictureRule");
    DOMElement* pictures = Add(Add(project, u"content"), u"pictures");
    AddPictures(rules, pictures, byProject[ref]);
    DOMElement* spaces = Add(project, u"layoutSpaces");
    for (Layout* l : byProject[ref]) AddLayout(spaces, *l);
  }
}

}  // namespace

// Joins layout ref, unique spread id and unique box id, for instance "4,12,9". The answer is empty
// when the layout is missing or the box lies on no spread.
std::string LayoutItemId(const Box& b) {
  Layout* l = model().layoutByRef(b.layout);
  const int16_t spread = l ? SpreadOf(*l, b) : int16_t(0);
  if (!spread) return {};
  return std::to_string(l->ref) + "," + std::to_string(model().spreadUniqueId(*l, spread)) + "," +
         std::to_string(b.uniqueId);
}

void InstallLayoutDom() {
  if (!gHeld) {
    XMLPlatformUtils::Initialize();
    gHeld = true;
  }
  // Asks the registry first, so a repeated call does not add the source twice.
  if (DOMImplementationRegistry::getDOMImplementation(kFeature) != &gImplementation)
    DOMImplementationRegistry::addSource(&gSource);
}

void RemoveLayoutDom() {
  // The document has to go before Terminate, as its memory belongs to the library being shut down.
  if (gDocument) gDocument->release();
  gDocument = nullptr;
  if (gHeld) XMLPlatformUtils::Terminate();
  gHeld = false;
}

DOMDocument* LayoutDocument() {
  if (!gDocument) {
    gDocument = Core()->createDocument(nullptr, kDocumentName, nullptr);
    Build();
  }
  return gDocument;
}

// A first request builds the document inside LayoutDocument, so either path builds it just once.
void RefreshLayoutDocument() {
  if (gDocument) Build();
  else LayoutDocument();
}

}  // namespace vfhost
