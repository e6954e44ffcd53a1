#include "vfhost/Model.h"

#include <cstring>

namespace vfhost {

Story::~Story() {
  for (Handle h : {text, charRunBlock, paraRunBlock})
    if (h) DisposeHandle(h);
}

Model& model() {
  static Model m;
  return m;
}

Model::Model() {
  // Document 25, the clipboard, is always there.
  Project& p = newProject("Clipboard");
  newLayout(p, "Clipboard").number = 25;
  nextNumber_ = 1;
}

Model::~Model() {
  for (auto& l : layouts_)
    if (l->formats) DisposeHandle(l->formats);
}

Project& Model::newProject(const std::string& name) {
  auto p = std::make_unique<Project>();
  p->ref = nextRef_++;
  p->name = name;
  p->slugs = newCollection();
  projects_.push_back(std::move(p));
  return *projects_.back();
}

Layout& Model::newLayout(Project& project, const std::string& name) {
  auto l = std::make_unique<Layout>();
  if (nextNumber_ == 25) ++nextNumber_;
  l->number = nextNumber_++;
  l->ref = nextRef_++;
  l->project = project.ref;
  l->name = name;
  l->slugs = newCollection();
  l->formats = NewHandle(0);
  l->charSets.push_back(txtattrib{});
  l->charStyles.push_back(0);
  l->paraSets.push_back(paraattrib{});
  l->paraStyles.push_back(0);
  project.layouts.push_back(l->ref);
  layouts_.push_back(std::move(l));
  return *layouts_.back();
}

Box& Model::addTextBox(Layout& layout, const std::string& text, int16_t spread, int16_t page) {
  auto b = std::make_unique<Box>();
  b->ref = nextRef_++;
  b->uniqueId = nextUnique_++;
  b->kind = BoxKind::Text;
  b->layout = layout.ref;
  b->spread = spread;
  b->page = page;
  b->slugs = newCollection();
  b->slugs2 = newCollection();
  b->story = std::make_shared<Story>();
  PtrToHand(text.data(), &b->story->text, Size(text.size()));
  b->story->charRuns = {{0, int32_t(text.size())}};
  b->story->paraRuns = {{0, int32_t(text.size())}};
  if (spread >= layout.spreads) layout.spreads = int16_t(spread + 1);
  layout.boxes.push_back(b->ref);
  boxes_.push_back(std::move(b));
  return *boxes_.back();
}

Box& Model::addPictureBox(Layout& layout, int16_t spread, int16_t page) {
  auto b = std::make_unique<Box>();
  b->ref = nextRef_++;
  b->uniqueId = nextUnique_++;
  b->kind = BoxKind::Picture;
  b->layout = layout.ref;
  b->spread = spread;
  b->page = page;
  b->slugs = newCollection();
  b->slugs2 = newCollection();
  if (spread >= layout.spreads) layout.spreads = int16_t(spread + 1);
  layout.boxes.push_back(b->ref);
  boxes_.push_back(std::move(b));
  return *boxes_.back();
}

void Model::makeCurrent(Layout* layout, Box* box) {
  currentDocument = layout ? layout->number : int16_t(-1);
  currentBox = box ? box->ref : 0;
}

Layout* Model::layoutByNumber(int16_t number) {
  for (auto& l : layouts_)
    if (l->number == number) return l.get();
  return nullptr;
}

Layout* Model::layoutByRef(int32_t ref) {
  for (auto& l : layouts_)
    if (l->ref == ref) return l.get();
  return nullptr;
}

Layout* Model::layoutOfWindow(WindowRef window) {
  for (auto& l : layouts_)
    if (window && l->window == window) return l.get();
  return nullptr;
}

Box* Model::box(int32_t ref) {
  for (auto& b : boxes_)
    if (b->ref == ref) return b.get();
  return nullptr;
}

Story* Model::storyOfText(Handle text) {
  for (auto& b : boxes_)
    if (b->story && text && b->story->text == text) return b->story.get();
  return nullptr;
}

Layout* Model::layoutOfFormats(Handle formats) {
  for (auto& l : layouts_)
    if (formats && l->formats == formats) return l.get();
  return nullptr;
}

Project* Model::project(int32_t ref) {
  for (auto& p : projects_)
    if (p->ref == ref) return p.get();
  return nullptr;
}

std::map<uint32_t, std::string>* Model::slugs(int32_t collection) {
  auto it = collections_.find(collection);
  return it == collections_.end() ? nullptr : &it->second;
}

int32_t Model::newCollection() {
  int32_t c = nextRef_++;
  collections_[c];
  return c;
}

}  // namespace vfhost
