// Links between a workspace's items and the text of the current layout:
// workspaces known to the project's pool, link markers as the older format
// stored them, and the text on both sides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace xmltest {

class LinkTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &FrontLayout(project_);
  }
  void TearDown() override {
    outside_.reset();
    ShellTest::TearDown();
  }
  // A workspace outside the list (outside_) of `items` items under its root,
  // known to the project's pool: answers the workspace's index there.
  long Workspace(int items = 1) {
    outside_ = std::make_unique<Doc>();
    DocList::thisOne->DecrementDocCount();  // made outside the list
    auto* tree = new XMLTree;
    XMLItem* root = tree->InsertXMLItem(nullptr, kInsertFirstXML);
    items_.clear();
    for (int i = 0; i < items; ++i) items_.push_back(tree->InsertXMLItem(root, kInsertLastXML));
    outside_->AdoptTree(tree, false);
    outside_->NewDocXRef();
    long index = -1;
    XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
    EXPECT_NE(pool, nullptr);
    if (pool) pool->RegisterExternal(*outside_->GetXRefPool()->GetSelf(), index);
    return index;
  }
  // A workspace of the list with `items` items under its root, known to the
  // project's pool.
  static Doc* ListedWorkspace(int items) {
    Doc* d = new Doc;
    DocList::thisOne->AddDoc(d);
    auto* tree = new XMLTree;
    XMLItem* root = tree->InsertXMLItem(nullptr, kInsertFirstXML);
    for (int i = 0; i < items; ++i) tree->InsertXMLItem(root, kInsertLastXML);
    d->AdoptTree(tree, false);
    d->NewDocXRef();
    long index = -1;
    GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)->RegisterExternal(*d->GetXRefPool()->GetSelf(), index);
    return d;
  }
  static std::string Marker(long index, long id, bool begin) {
    DCInfo d;
    d.xrefIndex = int32_t(index);
    d.xmlID = int32_t(id);
    d.begin = begin ? 1 : 0;
    uint8_t bytes[DCInfo::kSize];
    d.Write(bytes);
    return "\x04" + std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
  }
  static std::string Text(const vfhost::Box& b) {
    return std::string(*b.story->text, size_t(GetHandleSize(b.story->text)));
  }
  static void SetText(XMLItem* item, const std::string& s) {
    Handle h = nullptr;
    PtrToHand(s.data(), &h, Size(s.size()));
    item->SetTag(h, 1, nullptr);
  }
  static std::string TextOf(const XMLItem* item) {
    Handle h = item->GetTagContent();
    return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string("(none)");
  }
  // The custom records the plug-in handed to the host.
  size_t Records() {
    size_t n = 0;
    for (const std::string& s : model().undo) n += s.rfind("record", 0) == 0;
    return n;
  }

  vfhost::Project* project_ = nullptr;
  vfhost::Layout* layout_ = nullptr;
  std::unique_ptr<Doc> outside_;
  std::vector<XMLItem*> items_;
};

}  // namespace xmltest
