// The workspace check before saving: required attributes filled once the
// user agrees (IDs "kl" and a counter, references from the tree's IDs), the
// DTD validation's alert, and what stays as the error.
#include <fstream>
#include <memory>
#include <string>

#include "ShellKit.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocValidate.h"
#include "xmlweave/XMLTree.h"

namespace {

using vfhost::host;
using xmltest::Ascii;

class WorkspaceCheck : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    DocRead::sReportErrors = 0;
  }
  // A workspace of a foreign file (its DTD internal).
  std::unique_ptr<Doc> Workspace(const std::string& dtd, const std::string& body) {
    const std::string path = disk() + "/Documents/v.xml";
    std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\"?><!DOCTYPE r [" << dtd << "]>" << body;
    host().alertAnswers().push_back(1);
    DocRead r;
    U16String p(reinterpret_cast<const uint8_t*>((char(path.size()) + path).c_str()), U16String::kDefault);
    EXPECT_TRUE(r.Open(p, DocRead::kOPENF_SURPRESSPROMPT));
    host().alerts().clear();
    auto d = std::make_unique<Doc>();
    d->AdoptTree(r.MoveXMLOwnership(), true);
    return d;
  }
  // "name=value" of every attribute with a value, in document order.
  static std::string Values(XMLItem* item) {
    std::string out;
    for (XMLItem* i = item; i; i = i->GetNext()) {
      if (XMLAttList* l = i->GetAttList())
        for (int32_t k = 0; k < l->CountArrayItems(); ++k)
          if (Handle v = l->GetAt(k)->GetValue())
            out += Ascii(l->GetAt(k)->GetName()) + "=" + std::string(*v, size_t(GetHandleSize(v))) + " ";
      out += Values(i->GetChildItem());
    }
    return out;
  }
  // Empties the attribute on every item that has it (files that the reader
  // takes are valid: the empty values are made here).
  static void Clear(XMLTree* tree, XMLItem* item, const std::string& name) {
    for (XMLItem* i = item; i; i = i->GetNext()) {
      if (XMLAttList* l = i->GetAttList())
        for (int32_t k = 0; k < l->CountArrayItems(); ++k)
          if (Ascii(l->GetAt(k)->GetName()) == name) {
            tree->RemoveIDREF(l->GetAt(k));
            l->GetAt(k)->ClearValue();
          }
      Clear(tree, i->GetChildItem(), name);
    }
  }
  static void Clear(Doc& d, std::initializer_list<const char*> names) {
    for (const char* n : names) Clear(d.GetXML(), d.GetXML()->GetXMLRoot(), n);
  }
  std::vector<int16_t> AlertIds() {
    std::vector<int16_t> ids;
    for (const vfhost::Alert& a : host().alerts()) ids.push_back(a.id);
    return ids;
  }
};

const char kDTD[] =
    "<!ELEMENT r (a|b)*><!ELEMENT a EMPTY><!ELEMENT b EMPTY>"
    "<!ATTLIST a id ID #REQUIRED kind (x|y) #REQUIRED note CDATA #REQUIRED>"
    "<!ATTLIST b ref IDREF #REQUIRED refs IDREFS #IMPLIED>";

TEST_F(WorkspaceCheck, RequiredValuesAreFilledAfterOneQuestionEach) {
  auto d = Workspace(kDTD, "<r><a id='p' kind='y' note='q'/><a id='s' kind='y' note='t'/></r>");
  Clear(*d, {"id", "kind", "note"});
  host().alertAnswers() = {1, 1};
  DocValidate v;
  EXPECT_TRUE(v.Validate(d.get()));
  EXPECT_EQ(Values(d->GetXML()->GetXMLRoot()), "id=kl0 kind=x note=value id=kl1 kind=x note=value ");
  EXPECT_EQ(AlertIds(), (std::vector<int16_t>{26200, 26200}));
}

TEST_F(WorkspaceCheck, ReferencesTakeTheFirstIDOrTheNextIDTakesTheReference) {
  struct Case {
    const char* body;
    std::initializer_list<const char*> empty;
    const char* values;
  } cases[] = {
      // The tree's IDs, sorted: the first is "a1".
      {"<r><a id='b2' kind='x' note='n'/><a id='a1' kind='y' note='n'/><b ref='b2'/></r>", {"ref"},
       "id=b2 kind=x note=n id=a1 kind=y note=n ref=a1 "},
      // A reference made before any ID: the next empty ID takes its value.
      {"<r><b ref='i'/><a id='i' kind='x' note='n'/></r>", {"ref", "id"}, "ref=kl0 id=kl0 kind=x note=n "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto d = Workspace(kDTD, c.body);
    Clear(*d, c.empty);
    host().alertAnswers() = {1};
    DocValidate v;
    EXPECT_TRUE(v.Validate(d.get()));
    EXPECT_EQ(Values(d->GetXML()->GetXMLRoot()), c.values);
    host().alerts().clear();
  }
}

TEST_F(WorkspaceCheck, RefusingToFillLeavesTheAttributeAsTheError) {
  auto d = Workspace(kDTD, "<r><a id='i' kind='x' note='n'/></r>");
  Clear(*d, {"note"});
  host().alertAnswers() = {2};
  DocValidate v;
  EXPECT_FALSE(v.Validate(d.get()));
  ASSERT_TRUE(v.GetErrAttribute());
  EXPECT_EQ(Ascii(v.GetErrAttribute()->GetName()), "note");
  EXPECT_EQ(v.GetErrItem(), d->GetXML()->GetXMLRoot()->GetChildItem());
  EXPECT_EQ(Values(d->GetXML()->GetXMLRoot()), "id=i kind=x ");
}

TEST_F(WorkspaceCheck, AContentErrorAsksAndTheSecondAnswerAcceptsIt) {
  // A comment holding "--": the attributes are all there.
  for (int answer : {2, 1}) {
    SCOPED_TRACE(answer);
    auto d = Workspace(kDTD, "<r><b ref='i'/><!--c--><a id='i' kind='x' note='n'/></r>");
    XMLItem* comment = d->GetXML()->GetXMLRoot()->GetChildItem()->GetNext();
    ASSERT_TRUE(comment->IsCOMMENT());
    Handle text = nullptr;
    ASSERT_EQ(PtrToHand("a--b", &text, 4), noErr);
    comment->SetTag(text, 1, nullptr);
    host().alertAnswers() = {answer};
    DocValidate v;
    EXPECT_EQ(v.Validate(d.get()), answer == 2);
    EXPECT_EQ(AlertIds(), std::vector<int16_t>{26100});
    EXPECT_EQ(v.GetErrItem(), answer == 2 ? nullptr : comment);
    host().alerts().clear();
  }
}

}  // namespace
