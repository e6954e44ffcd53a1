// The custom undo records through the host's journal: tag deletions and
// replacements as one workspace action, what undo and redo put back into
// the tree and its rows, and the records of one tagging step.
#include <memory>
#include <string>
#include <vector>

#include "UndoKit.h"
#include "glue/Records/Undo.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLExport.h"

namespace {

// sec allows paragraphs, para only text (its text and comment are items).
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, sec*)><!ELEMENT title (#PCDATA)><!ELEMENT sec (para*)>"
    "<!ELEMENT para (#PCDATA)><!ATTLIST para ref ID #REQUIRED n CDATA #IMPLIED>]>"
    "<book><title>Text</title><sec><para ref='p1' n='one'>P</para><para ref='p2'>Q<!--c--></para>"
    "<para ref='p3'>R</para></sec><sec/></book>";

// A tag dialog's deletion: the items are recorded, then go with their rows.
class Deletion : public InsertTagDialog {
 public:
  Deletion(Doc* d, std::vector<XMLItem*> items, long xref)
      : InsertTagDialog(d, nullptr, nullptr, kDelete), doc_(d), items_(std::move(items)), xref_(xref) {}
  XMLItem* GetXMLParent() const override { return nullptr; }
  XMLItem* GetXMLPrevious() const override { return nullptr; }
  uint8_t InsertTags(uint8_t asAction) override {
    EXPECT_EQ(asAction, 1);
    WorkspaceActionUndoData* data = Doc::GetWorkspaceUndoData();
    EXPECT_NE(data, nullptr);
    for (XMLItem* i : items_) {
      WorkspaceActionUndoData::CopyTree(i, data->GetOldNodes(), -1);
      doc_->GetTreeControl()->DeleteRow(reinterpret_cast<TCRow*>(i->GetAuxData()), 0);
      doc_->GetXML()->DestroyXMLItem(i);
    }
    data->SetXmlXref(xref_);
    return 1;
  }

 private:
  Doc* doc_;
  std::vector<XMLItem*> items_;
  long xref_;
};

class Undo : public xmltest::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    doc_ = Open(kSource);
    book_ = doc_->GetXML()->GetXMLRoot();
    title_ = Child(book_, 0);
    sec_ = Child(book_, 1);
  }
  void Delete(uint8_t action, std::vector<XMLItem*> items, long xref) {
    Deletion dialog(doc_, std::move(items), xref);
    CWorkspaceActionUndo::PerformWorkspaceAction(CWorkspaceActionUndo::WorkspaceAction(action), dialog);
    EXPECT_EQ(Doc::GetWorkspaceAction(), 0);
    EXPECT_EQ(Doc::GetWorkspaceUndoData(), nullptr);
  }
  bool HasID(const char* value) {
    return doc_->GetXML()->DupIDREF(P(value));
  }
  std::string Attribute(XMLItem* item, int k) { return Bytes(item->GetAttList()->GetAt(k)->GetValue()); }

  Doc* doc_ = nullptr;
  XMLItem *book_ = nullptr, *title_ = nullptr, *sec_ = nullptr;
};

TEST_F(Undo, AnActionThatRecordsNothingKeepsNoRecordAndClearsTheLinkedLayoutsHistory) {
  struct Case {
    const char* name;
    uint8_t action;
    bool deletes;
    bool withIndex;
  } cases[] = {
      {"empty delete", 2, false, true},
      {"delete without the workspace's index", 2, true, false},
      {"replace without new tags", 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vfhost::host().beginUndoStep(nullptr, nullptr);  // a layout change before
    vfhost::host().endUndoStep();
    ASSERT_EQ(model().undoSteps.size(), 1u);
    model().undo.clear();
    const size_t mark = log().mark();
    std::vector<XMLItem*> items;
    if (c.deletes) items.push_back(Child(Child(book_, 1), 0));
    Delete(c.action, items, c.withIndex ? xref_ : -1);
    EXPECT_EQ(Records(), 0u);
    EXPECT_TRUE(model().undoSteps.empty());  // the project's history is gone
    const std::string kind = std::to_string(CUndo::sRegisteredTypes[c.action == 3 ? 4 : 3]);
    ASSERT_EQ(model().undo.size(), 4u);
    EXPECT_EQ(model().undo[0], "begin " + kind + " 0");
    EXPECT_EQ(model().undo[1], "end 0");
    EXPECT_EQ(model().undo[2], "step 0 0 0");
    EXPECT_EQ(model().undo[3].rfind("step end ", 0), 0u);
    EXPECT_EQ(Count("adproject 4726", mark), 1u);
    EXPECT_EQ(model().currentDocument, layout_->number);
  }
}

TEST_F(Undo, UndoingADeleteBringsBackTheItemsWithTheirIdsPlacesSubtreesAndValues) {
  std::vector<long> ids{sec_->GetID()};
  for (XMLItem* p : Children(sec_)) ids.push_back(p->GetID());
  const long secId = sec_->GetID();
  Delete(2, {sec_}, xref_);
  ASSERT_EQ(Records(), 1u);
  EXPECT_EQ(model().undoSteps.back().records[0].kind, CUndo::sRegisteredTypes[2]);
  EXPECT_EQ(Children(book_).size(), 2u);
  EXPECT_FALSE(HasID("p1"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(vfhost::host().undo(), 1);
    XMLItem* sec = Child(book_, 1);
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(sec->GetID(), secId);
    EXPECT_EQ(Children(book_).size(), 3u);
    EXPECT_EQ(RowItems(book_), Children(book_));
    const std::vector<XMLItem*> paras = Children(sec);
    ASSERT_EQ(paras.size(), 3u);
    EXPECT_EQ(RowItems(sec), paras);
    std::vector<long> now{sec->GetID()};
    for (XMLItem* p : paras) now.push_back(p->GetID());
    EXPECT_EQ(ids, now);
    EXPECT_EQ(Attribute(paras[0], 0), "p1");
    EXPECT_EQ(Attribute(paras[0], 1), "one");
    ASSERT_EQ(Children(paras[1]).size(), 2u);
    EXPECT_EQ(Bytes(Children(paras[1])[0]->GetTagContent()), "Q");
    EXPECT_TRUE(Children(paras[1])[1]->IsCOMMENT());
    EXPECT_TRUE(HasID("p1"));
    EXPECT_TRUE(HasID("p3"));
    EXPECT_EQ(vfhost::host().redo(), 1);
    EXPECT_EQ(Children(book_).size(), 2u);
    EXPECT_EQ(RowItems(book_), Children(book_));
    EXPECT_FALSE(HasID("p2"));
  }
}

TEST_F(Undo, AnItemWhosePreviousSiblingHasGoneComesBackLast) {
  XMLItem* p1 = Child(sec_, 0);
  XMLItem* p2 = Child(sec_, 1);
  const long id = p2->GetID();
  Delete(2, {p2}, xref_);
  doc_->GetTreeControl()->DeleteRow(RowOf(p1), 0);
  doc_->GetXML()->DestroyXMLItem(p1);
  ASSERT_EQ(vfhost::host().undo(), 1);
  const std::vector<XMLItem*> paras = Children(sec_);
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_EQ(Attribute(paras[0], 0), "p3");
  EXPECT_EQ(paras[1]->GetID(), id);
  EXPECT_EQ(RowItems(sec_), paras);
}

TEST_F(Undo, RedoingADeleteTakesTheParentsExpanderOnlyWhenItsElementHoldsNoChildren) {
  struct Case {
    const char* name;
    int para;  // whose comment is deleted, or -1: every paragraph of sec
    bool expander;
  } cases[] = {{"text-only para", 1, false}, {"sec of paragraphs", -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XMLItem* parent = c.para < 0 ? sec_ : Child(sec_, c.para);
    std::vector<XMLItem*> items = Children(parent);
    ASSERT_FALSE(items.empty());
    ASSERT_TRUE(RowOf(parent)->GetTreeColumn()->GetAttribute() & kTreeHasButton);
    Delete(2, items, xref_);
    ASSERT_EQ(vfhost::host().undo(), 1);
    ASSERT_EQ(Children(parent).size(), items.size());
    ASSERT_EQ(vfhost::host().redo(), 1);
    EXPECT_FALSE(parent->HasChild());
    EXPECT_FALSE(RowOf(parent)->HasChildRow());
    EXPECT_EQ(bool(RowOf(parent)->GetTreeColumn()->GetAttribute() & kTreeHasButton), c.expander);
    vfhost::host().clearUndo();
  }
}

// The workspace's DTD goes while the record of a deletion is kept: the
// workspace is reverted, closed and opened again, or closed for good. The
// workspace read anew has a DTD of its own and other item ids: the record
// leaves it alone, and is deleted after the DTD its copies were made in (a
// revert drops it at once).
TEST_F(Undo, ADeletionsRecordOutlivesTheWorkspacesDTD) {
  enum How { kRevert, kReopen, kClose };
  struct Case {
    const char* name;
    bool own;  // a workspace file of ours (its identity kept), else foreign XML
    How how;
  } cases[] = {
      {"foreign file reverted", false, kRevert}, {"workspace file reverted", true, kRevert},
      {"workspace file closed and opened again", true, kReopen}, {"closed", false, kClose},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "d" + std::to_string(n++) + ".xml";
    const std::string full = c.own ? WriteWorkspace(name, kSource) : std::string();
    auto open = [&] {
      Doc* d = new Doc;
      DocList::thisOne->AddDoc(d);
      DocList::thisOne->SetCurrentDoc(d);
      EXPECT_EQ(d->OpenDoc(P(full), 0, -3), 0);
      d->ShowWindow(true);
      return d;
    };
    Doc* d = c.own ? open() : Open(kSource, name);
    ASSERT_NE(d, nullptr);
    if (c.own) {
      XRefPool* project = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
      ASSERT_NE(project, nullptr);
      project->RegisterExternal(*d->GetXRefPool()->GetSelf(), xref_);
    }
    doc_ = d;
    Delete(2, {Child(d->GetXML()->GetXMLRoot(), 1)}, xref_);
    ASSERT_EQ(Records(), 1u);
    if (c.how == kRevert) {
      vfhost::host().alertAnswers() = {1, 1};  // revert, open the foreign file
      ASSERT_EQ(d->RevertToSaved(), 0);
      adidlerec idle{};
      ASSERT_EQ(fire(ADCB_IDLE, &idle), 0);  // the old workspace goes with its DTD
      ASSERT_TRUE(DocList::thisOne->PendingClose().empty());
      d = DocList::thisOne->GetDocList().back();
    } else {
      ASSERT_TRUE(d->Close(Doc::kCloseNoAsk));
      d = c.how == kReopen ? open() : nullptr;
    }
    doc_ = nullptr;
    vfhost::host().alerts().clear();
    if (d) {
      ASSERT_EQ(c.own, DynamicContent::GetXwsFromXref(xref_) == d);
      XMLItem* book = d->GetXML()->GetXMLRoot();
      const std::vector<XMLItem*> before = Children(book);
      ASSERT_EQ(before.size(), 3u);
      const int32_t kept = c.how == kRevert ? 0 : 1;
      EXPECT_EQ(Records(), size_t(kept));
      EXPECT_EQ(vfhost::host().undo(), kept);
      EXPECT_EQ(Children(book), before);
      EXPECT_EQ(RowItems(book), before);
      EXPECT_EQ(vfhost::host().redo(), kept);
      EXPECT_EQ(Children(book), before);
      EXPECT_FALSE(d->IsContentDirty());
    } else {
      EXPECT_EQ(vfhost::host().undo(), 1);
    }
    vfhost::host().clearUndo();  // the record goes after its DTD
    if (d) {
      ASSERT_TRUE(d->Close(Doc::kCloseNoAsk));
    }
  }
}

// One tagging step of the title: its content before and after.
class TaggingStep : public Undo {
 protected:
  void Tag(const std::string& text) {
    auto* before = new TaggingInfo(title_);
    Handle h = nullptr;
    PtrToHand(text.data(), &h, Size(text.size()));
    title_->SetTag(h, 1, nullptr);
    auto* data = new UndoRedoTaggingData(title_->GetID(), xref_, before, new TaggingInfo(title_));
    new CCreateUndo(data);
  }
  std::string Editor() {
    Handle h = doc_->GetTEControl()->GetText();
    std::string s = Bytes(h);
    if (h) DisposeHandle(h);
    return s;
  }
};

TEST_F(TaggingStep, TheEditorIsReloadedOnlyForTheSelectedItem) {
  struct Case {
    const char* name;
    bool selectTitle;
  } cases[] = {{"title selected", true}, {"another item selected", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc_->GetTreeControl()->SelectRow(RowOf(c.selectTitle ? title_ : sec_), doc_->GetColumnID(Doc::kColName));
    doc_->UpdateSelection();
    const std::string shown = Editor();
    Tag("New");
    ASSERT_EQ(vfhost::host().undo(), 1);
    EXPECT_EQ(Bytes(title_->GetTagContent()), "Text");
    EXPECT_EQ(Editor(), c.selectTitle ? "Text" : shown);
    ASSERT_EQ(vfhost::host().redo(), 1);
    EXPECT_EQ(Bytes(title_->GetTagContent()), "New");
    EXPECT_EQ(Editor(), c.selectTitle ? "New" : shown);
    ASSERT_EQ(vfhost::host().undo(), 1);
    vfhost::host().clearUndo();
  }
}

TEST_F(TaggingStep, UndoOnAClosedWorkspaceDoesNothing) {
  Tag("New");
  ASSERT_TRUE(doc_->Close(Doc::kCloseNoAsk));
  ASSERT_EQ(DocList::thisOne->GetDocList().size(), 0u);
  const size_t mark = log().mark();
  EXPECT_EQ(vfhost::host().undo(), 1);
  EXPECT_EQ(vfhost::host().redo(), 1);
  EXPECT_EQ(Count("adfdcore 2131", mark), 0u);
}

TEST_F(TaggingStep, TheClearCallbackDeletesTheRecordOnce) {
  Tag("New");
  ASSERT_EQ(Records(), 1u);
  adCustomUndoRec rec{};
  rec.object = model().undoSteps.back().records[0].object;
  model().undoSteps.clear();  // the test discards it instead of the host
  EXPECT_EQ(fire(ADCB_CLEARUNDO, &rec), 0);
  EXPECT_EQ(rec.object, nullptr);
  EXPECT_EQ(fire(ADCB_CLEARUNDO, &rec), 0);  // already cleared
  EXPECT_EQ(rec.object, nullptr);
}

}  // namespace

namespace {

// The records of link and content changes, each through one undo and redo.
class LinkRecords : public Undo {
 protected:
  static Handle Text(const std::string& s) {
    Handle h = nullptr;
    PtrToHand(s.data(), &h, Size(s.size()));
    return h;
  }
  // A placeholder around [4, 8) of a new box whose record names the item
  // (the title unless given).
  unsigned long Placeholder(XMLItem* item = nullptr) {
    vfhost::Box& b = model().addTextBox(*layout_, "0123456789abcdef");
    DCInfo info;
    info.xrefIndex = int32_t(xref_);
    info.xmlID = (item ? item : title_)->GetID();
    return PHInterface::CreatePlaceholder(b.ref, 4, 8, info, 4);
  }
};

TEST_F(LinkRecords, BrokenLinksComeBackWithTheirFlagsAndContent) {
  for (bool withContent : {false, true}) {
    SCOPED_TRACE(withContent);
    title_->SetPhID(5);
    title_->SetReferenceIndex(2);
    title_->SetContentLink(true);
    const XMLItem::FLAGS linked = *title_->GetFlags();
    XMLItem* item = title_;
    auto* links = new std::vector<LinkBreak*>;
    title_->SetContentLink(false);
    title_->SetBrokenLink(true);
    links->push_back(new LinkBreak(title_->GetID(), linked, *title_->GetFlags(), xref_));
    if (withContent) {
      auto* d = new UndoRedoContentLinkData(item);
      d->SetVectLinks(links);
      d->mOld = new Content(item);
      title_->SetTag(Text("cleared"), 1, nullptr);
      d->mNew = new Content(item);
      auto* v = new std::vector<UndoRedoContentLinkData*>{d};
      new CContentLinkUpdateUndo(v);
    } else {
      auto* d = new UndoRedoBreakLinkData(item);
      d->SetVectLinks(links);
      auto* v = new std::vector<UndoRedoBreakLinkData*>{d};
      new CLinkUpdateUndo(v);
    }
    title_->SetPhID(0xFFFFFFFFu);
    title_->SetReferenceIndex(-1);
    ASSERT_EQ(vfhost::host().undo(), 1);
    EXPECT_EQ(title_->GetPhID(), 5u);
    EXPECT_EQ(title_->GetReferenceIndex(), 2);
    EXPECT_EQ(*title_->GetFlags(), linked);
    if (withContent) {
      EXPECT_EQ(Bytes(title_->GetTagContent()), "Text");
    }
    ASSERT_EQ(vfhost::host().redo(), 1);
    EXPECT_EQ(title_->GetPhID(), 0xFFFFFFFFu);
    EXPECT_EQ(title_->GetReferenceIndex(), -1);
    EXPECT_TRUE(title_->IsBrokenLink());
    if (withContent) {
      EXPECT_EQ(Bytes(title_->GetTagContent()), "cleared");
    }
    vfhost::host().clearUndo();
    title_->SetTag(Text("Text"), 1, nullptr);
  }
}

TEST_F(LinkRecords, AContentUpdateReachesEveryItemOfThePlaceholder) {
  const unsigned long ph = Placeholder();
  ASSERT_NE(ph, 0xFFFFFFFFUL);
  title_->SetPhID(uint32_t(ph));
  XMLItem* item = title_;
  auto* before = new Content(item);
  title_->SetTag(Text("updated"), 1, nullptr);
  auto* v = new std::vector<UndoRedoContentData*>{new UndoRedoContentData(ph, before, new Content(item)),
                                                  new UndoRedoContentData(ph + 7, nullptr, nullptr)};
  new CContentUpdateUndo(v);
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "Text");
  ASSERT_EQ(vfhost::host().redo(), 1);
  EXPECT_EQ(Bytes(title_->GetTagContent()), "updated");
}

TEST_F(LinkRecords, APastedPlaceholderGoesBackToTheOldOne) {
  const unsigned long a = Placeholder(), b = Placeholder();
  ASSERT_NE(a, b);
  title_->SetPhID(uint32_t(b));
  title_->SetReferenceBoxUniqueID(20);
  auto* paste = new CPhPasteUndo;
  paste->GetData()->push_back(new UndoRedoLinkInfoData(new LinkInfo{a, 10}, new LinkInfo{b, 20}));
  ASSERT_EQ(vfhost::host().undo(), 1);
  EXPECT_EQ(title_->GetPhID(), a);
  EXPECT_EQ(title_->GetReferenceBoxUniqueID(), 10);
  ASSERT_EQ(vfhost::host().redo(), 1);
  EXPECT_EQ(title_->GetPhID(), b);
  EXPECT_EQ(title_->GetReferenceBoxUniqueID(), 20);
}

}  // namespace

namespace {

// Every kind of record, made in a workspace file whose saved version has an
// item more ahead of the one the record names: read again, the id names
// another item. The revert drops the records (undo has nothing left to do)
// and leaves the document as saved.
class RevertRecords : public LinkRecords {
 protected:
  // The item's link broken, as the record of type D keeps it (`content`
  // clears the content the record keeps too).
  template <class D>
  D* Break(XMLItem* p, const std::function<void(D*)>& content) {
    p->SetPhID(5);
    p->SetContentLink(true);
    const XMLItem::FLAGS linked = *p->GetFlags();
    auto* d = new D(p);
    p->SetContentLink(false);
    p->SetBrokenLink(true);
    p->SetPhID(0xFFFFFFFFu);
    if (content) content(d);
    d->SetVectLinks(new std::vector<LinkBreak*>{new LinkBreak(p->GetID(), linked, *p->GetFlags(), xref_)});
    return d;
  }
  // The tree as a save would write it, and what each item keeps beside
  // that: flags, placeholder, project reference.
  static std::string Text(Doc* d) {
    XMLExport e(d->GetXML(), 121, XMLExport::kOptStandalone, 0, 0);
    Handle h = e.GetExportHandle();
    std::string s = h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
    if (h) DisposeHandle(h);
    std::function<void(XMLItem*)> walk = [&](XMLItem* i) {
      for (; i; i = i->GetNext()) {
        s += "\n" + std::to_string(i->GetID()) + " " + std::to_string(*i->GetFlags()) + " " +
             std::to_string(i->GetPhID()) + " " + std::to_string(i->GetReferenceIndex()) + " " +
             Bytes(i->GetTagContent());
        walk(i->GetChildItem());
      }
    };
    walk(d->GetXML()->GetTopItem());
    return s;
  }
};

TEST_F(RevertRecords, ARevertDropsTheRecordsAndUndoChangesNothing) {
  using Make = std::function<void(XMLItem*)>;
  auto text = [](const std::string& s) {
    Handle h = nullptr;
    PtrToHand(s.data(), &h, Size(s.size()));
    return h;
  };
  struct Case {
    const char* name;
    Make make;  // the edit of the item, with its record
  } cases[] = {
      {"tagging",
       [&](XMLItem* p) {
         auto* before = new TaggingInfo(p);
         p->SetTag(text("New"), 1, nullptr);
         auto* data = new UndoRedoTaggingData(p->GetID(), xref_, before, new TaggingInfo(p));
         new CCreateUndo(data);
       }},
      {"broken link",
       [&](XMLItem* p) {
         auto* d = Break<UndoRedoBreakLinkData>(p, nullptr);
         auto* v = new std::vector<UndoRedoBreakLinkData*>{d};
         new CLinkUpdateUndo(v);
       }},
      {"broken link with its content",
       [&](XMLItem* p) {
         auto* d = Break<UndoRedoContentLinkData>(p, [&](UndoRedoContentLinkData* d) {
           d->mOld = new Content(p);
           p->SetTag(text("cleared"), 1, nullptr);
           d->mNew = new Content(p);
         });
         auto* v = new std::vector<UndoRedoContentLinkData*>{d};
         new CContentLinkUpdateUndo(v);
       }},
      {"content update",
       [&](XMLItem* p) {
         const unsigned long ph = Placeholder(p);
         p->SetPhID(uint32_t(ph));
         auto* before = new Content(p);
         p->SetTag(text("updated"), 1, nullptr);
         auto* v = new std::vector<UndoRedoContentData*>{new UndoRedoContentData(ph, before, new Content(p))};
         new CContentUpdateUndo(v);
       }},
      {"placeholder paste",
       [&](XMLItem* p) {
         const unsigned long a = Placeholder(p), b = Placeholder(p);
         p->SetPhID(uint32_t(b));
         auto* paste = new CPhPasteUndo;
         paste->GetData()->push_back(new UndoRedoLinkInfoData(new LinkInfo{a, 10}, new LinkInfo{b, 20}));
       }},
      {"tag deletion", [&](XMLItem* p) { Delete(2, {p}, xref_); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string full = WriteWorkspace("r" + std::to_string(n++) + ".xml", kSource);
    Doc* d = new Doc;
    DocList::thisOne->AddDoc(d);
    DocList::thisOne->SetCurrentDoc(d);
    ASSERT_EQ(d->OpenDoc(P(full), 0, -3), 0);
    d->ShowWindow(true);
    XRefPool* project = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
    ASSERT_NE(project, nullptr);
    project->RegisterExternal(*d->GetXRefPool()->GetSelf(), xref_);
    long back = -1;
    d->GetXRefPool()->RegisterExternal(*project->GetSelf(), back);
    doc_ = d;
    // A section more ahead of the paragraphs, saved.
    XMLItem* book = d->GetXML()->GetXMLRoot();
    XMLItem* sec = Child(book, 1);
    ASSERT_TRUE(d->GetXML()->InsertXMLItem(new XMLItem(sec->GetDTDItem()), book, Child(book, 0)));
    d->ContentDirty();
    ASSERT_EQ(d->Save(0, nullptr), 1);
    XMLItem* para = Child(sec, 2);
    const long paraId = para->GetID();
    c.make(para);
    ASSERT_GE(Records(), 1u);
    vfhost::host().alertAnswers() = {1};  // revert
    ASSERT_EQ(d->RevertToSaved(), 0);
    adidlerec idle{};
    ASSERT_EQ(fire(ADCB_IDLE, &idle), 0);
    Doc* fresh = DocList::thisOne->GetDocList().back();
    ASSERT_NE(fresh, d);
    doc_ = nullptr;
    ASSERT_EQ(DynamicContent::GetXwsFromXref(xref_), fresh);  // the same workspace, read again
    // The id the record names is another item's now.
    ASSERT_NE(fresh->XMLItemFromID(paraId), nullptr);
    EXPECT_EQ(Records(), 0u);
    EXPECT_EQ(CCustomUndo::LiveRecords(), 0u);
    const std::string saved = Text(fresh);
    EXPECT_EQ(vfhost::host().undo(), 0);  // nothing to undo
    EXPECT_EQ(Text(fresh), saved);
    EXPECT_EQ(vfhost::host().redo(), 0);
    EXPECT_FALSE(fresh->IsContentDirty());
    vfhost::host().clearUndo();
    ASSERT_TRUE(fresh->Close(Doc::kCloseNoAsk));
  }
}

}  // namespace
