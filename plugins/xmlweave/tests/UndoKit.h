// A workspace in its window, linked both ways with the current layout
// project, for tests that go through the host's undo journal.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "ShellKit.h"
#include "carbonlite/Files.h"
#include "glue/HostFunctions.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/Hints.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace xmltest {

class WorkspaceTest : public DocumentsTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    DocRead::sReportErrors = 0;
    layout_ = &FrontLayout(project_);
  }

  // Opens the XML text as a workspace in its window; the workspace and the
  // project know each other (xref_: the workspace's index in the project).
  Doc* Open(const std::string& source, const std::string& name = "w.xml") {
    Doc* d = OpenShown(name, source);
    XRefPool* project = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
    EXPECT_NE(project, nullptr);
    if (project) {
      project->RegisterExternal(*d->GetXRefPool()->GetSelf(), xref_);
      long back = -1;
      d->GetXRefPool()->RegisterExternal(*project->GetSelf(), back);
    }
    return d;
  }
  static std::string Bytes(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }
  // The names of the children's rows under the item's row.
  static std::vector<XMLItem*> RowItems(const XMLItem* parent) {
    std::vector<XMLItem*> items;
    for (TCRow* r = RowOf(parent)->GetChildRow(); r; r = r->GetNextSiblingRow())
      items.push_back(reinterpret_cast<XMLItem*>(r->GetAuxData()));
    return items;
  }
  static std::vector<XMLItem*> Children(const XMLItem* parent) {
    std::vector<XMLItem*> items;
    for (XMLItem* c = parent->GetChildItem(); c; c = c->GetNext()) items.push_back(c);
    return items;
  }
  // Size 10 text goes to title, size 12 text to para: the layout's two
  // character sets, and the workspace's rules with a size rule for each.
  void SizeRules(Doc* doc) {
    txtattrib small{}, large{};
    small.size = 10 << 16;
    large.size = 12 << 16;
    layout_->charSets = {small, large};
    layout_->charStyles = {-1, -1};
    layout_->paraSets = {paraattrib{}};
    layout_->paraStyles = {-1};
    auto* rules = new DTDHint;
    auto* set = new HintSet;
    set->SetName(reinterpret_cast<const uint8_t*>("\4Main"));
    rules->AddSet(set, nullptr);
    rules->SetDefHintSetID(0);
    for (auto [name, size] : {std::pair{"title", 10}, std::pair{"para", 12}}) {
      U16String n = P(name);
      auto* hint = new Hint(doc->GetDTD()->FindElemByName(&n));
      set->AddHint(hint);
      auto* rule = new ContentHint;
      rule->mContentTypes.bits = kSizeCriterion;
      rule->mSize = size << 16;
      hint->AddRule(rule);
    }
    doc->SetDTDHint(rules);
  }
  // xmllint's complaints about the workspace saved as standalone XML to the
  // path (empty when it is valid).
  static std::string Lint(Doc* doc, const std::string& path) {
    std::fclose(std::fopen(path.c_str(), "w"));
    FSSpec spec;
    EXPECT_LE(cl::SpecFromPosix(path, &spec), 0);
    uint8_t full[256] = {0};
    ad::adfile_4006(&spec, full, 1);
    ADSaveXwsInfo info(full, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kStandalone, 1);
    DocSave save;
    short used = 121;
    if (save.Save(doc, 0, used, &info)) return "not saved";
    int rc = -1;
    std::string out = Shell("xmllint --valid --noout '" + path + "'", &rc);
    if (rc != 0 && out.empty()) out = "rejected";
    return out;
  }
  // The custom records the journal keeps, over all its steps.
  size_t Records() {
    size_t n = 0;
    for (const vfhost::UndoStep& s : model().undoSteps) n += s.records.size();
    return n;
  }

  vfhost::Project* project_ = nullptr;
  vfhost::Layout* layout_ = nullptr;
  long xref_ = -1;
};

}  // namespace xmltest
