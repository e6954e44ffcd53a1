// The second pass: the application instruction's fragment into the shadow
// tree, the rules, the pool and the document attributes.
#include <cstring>
#include <string>

#include "DTDKit.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Hints.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

// Widens byte by byte, so it suits ASCII text alone; a character outside ASCII has to be written
// as a u"" literal, as the byte-order mark in the last test is.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ToEncoding converts in place, so it works on a copy and the string under test keeps its
// encoding. A null string gives a readable mismatch instead of a crash.
std::string Text(const U16String* s) {
  if (!s) return "(none)";
  U16String c(*s);
  c.ToEncoding(U16String::kDefault);
  return std::string(reinterpret_cast<const char*>(c.GetStrStart()), size_t(c.BytesLen()));
}

const char kUuid[] = "0A0B0C0D-1111-2222-3333-444455556666-00000007";

class SecondPass : public xmltest::DTDTest {
 protected:
  void SetUp() override {
    DTDTest::SetUp();
    dtd_ = Load("<!ELEMENT doc (p*)><!ELEMENT p (#PCDATA)>");
    ASSERT_TRUE(dtd_);
    // The reader gets a plain pointer while dtd_ keeps ownership. TearDown takes it back before
    // either member is destroyed.
    reader_.SetDTDTree(dtd_.get());
  }
  void TearDown() override {
    reader_.SetDTDTree(nullptr);  // the fixture's
    DTDTest::TearDown();
  }
  // The length counts UTF-16 units, not bytes. The buffer is gone on return, so whatever the tests
  // read from reader_ afterwards must not point into it.
  bool Read(const std::string& fragment) {
    const std::u16string t = U16(fragment);
    return reader_.ReadApplicationData(reinterpret_cast<const XMLCh*>(t.data()), t.size());
  }
  static std::string Docs(const std::string& attributes, const std::string& rest = "") {
    return "<strt><docs plat=\"2\" " + attributes + "></docs>" + rest + "</strt>";
  }
  std::unique_ptr<DTDTree> dtd_;
  DocRead reader_;
};

TEST_F(SecondPass, DocumentAttributesReferencesRulesAndShadowTree) {
  const std::string fragment =
      std::string("<strt><docs plat=\"2\" vers=\"1.2.0\" dtyp=\"template\" dttr=\"") + kUuid +
      "\" dtnm=\"Book\" wple=\"10\" wpto=\"20\" wpri=\"300\" wpbo=\"400\">"
      "<xrse xrui=\"" + kUuid + "\" xrpa=\"VFDisk:w.xml\" xrty=\"3\"></xrse>"
      "<xrex xrui=\"00000001-1111-2222-3333-444455556666-00000000\" xrpa=\"VFDisk:P\" xrty=\"4\"></xrex>"
      "<xrex xrty=\"4\"></xrex></docs>"
      "<dhnt dhst=\"0\"><hset hsnm=\"Main\"><hint hien=\"p\"></hint><hint hien=\"nope\"></hint></hset></dhnt>"
      "<tree trli=\"17\"><doc tgid=\"1\" tgit=\"0\" tgix=\"1\" elid=\"99\">"
      "<p tgid=\"2\" phid=\"4000000000\" tgxi=\"3\" tgbx=\"44\" tgct=\"1\" tgtg=\"1\" tgcl=\"1\" tgbl=\"1\" tgcs=\"-5\">"
      "<pcdata tgid=\"3\" tgit=\"1\" tgcs=\"12\"></pcdata></p></doc></tree></strt>";
  ASSERT_TRUE(Read(fragment));
  // One byte for each lower part: 1 * 65536 + 2 * 256 + 0 = 66048.
  EXPECT_EQ(reader_.GetDocVersion(), 66048);
  EXPECT_EQ(reader_.GetDoctype(), DocRead::kDocTemplate);
  EXPECT_EQ(reader_.GetPlatform(), 2);
  // The order is top, left, bottom, right, unlike the attributes' order: wpto 20, wple 10, wpbo
  // 400, wpri 300.
  const int16_t* r = reader_.GetDocRect();
  EXPECT_EQ((std::vector<int16_t>{r[0], r[1], r[2], r[3]}), (std::vector<int16_t>{20, 10, 400, 300}));
  ASSERT_TRUE(dtd_->GetDTDName());
  // The name carries its length in its first byte, and the characters follow.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dtd_->GetDTDName() + 1), dtd_->GetDTDName()[0]), "Book");
  // Room for the length byte and the 45 characters of kUuid.
  unsigned char text[46];
  dtd_->GetDTDUUID().GetDataString(text);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), kUuid);

  XRefPool* pool = reader_.GetXRefPool();
  ASSERT_TRUE(pool && pool->GetSelf());
  pool->GetSelf()->GetVuuid().GetDataString(text);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), kUuid);
  EXPECT_EQ(Text(pool->GetSelf()->GetPath()), "VFDisk:w.xml");
  EXPECT_EQ(pool->GetSelf()->GetType(), 3);
  ASSERT_EQ(pool->GetExternalReferenceCount(), 1);  // one without a UUID is skipped
  EXPECT_EQ(Text(pool->XRefFromIndex(0)->GetPath()), "VFDisk:P");
  EXPECT_EQ(pool->XRefFromIndex(0)->GetType(), 4);

  // Ownership passes to the caller here, so the unique_ptr has to free the rules.
  std::unique_ptr<DTDHint> rules(reader_.MoveDTDHintOwnership());
  ASSERT_TRUE(rules);
  // One hint set, Main. Of its two hints only the one for p remains, since the DTD declares no
  // element named nope.
  ASSERT_EQ(rules->CountArrayItems(), 1);
  EXPECT_EQ(rules->GetAt(0)->CountArrayItems(), 1);  // the rule of an unknown element is dropped

  XMLTree* shadow = reader_.GetShadowTree();
  // Taken from trli as it stands, not worked out from the highest tgid, which is 3.
  EXPECT_EQ(shadow->GetNextUniqueID(), 17);
  EXPECT_TRUE(reader_.HasExpansionFlags());
  XMLItem* doc = shadow->GetXMLRoot();
  ASSERT_TRUE(doc);
  EXPECT_EQ(Text(doc->GetTagName()), "doc");
  EXPECT_TRUE(doc->GetExpandingFlag());
  EXPECT_FALSE(doc->HasDTDItem());  // "elid" is not read
  XMLItem* p = doc->GetChildItem();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetID(), 2);
  // Above 2147483647, the largest signed 32-bit value, so this fails if the id is read as signed.
  EXPECT_EQ(p->GetPhID(), 4000000000u);
  EXPECT_EQ(p->GetReferenceIndex(), 3);
  EXPECT_EQ(p->GetReferenceBoxUniqueID(), 44);
  EXPECT_EQ(p->GetTagContentType(), 1);
  EXPECT_TRUE(p->IsTagged() && p->IsContentLinked() && p->IsBrokenLink());
  EXPECT_EQ(p->GetAuxData(), -5);  // the content size, kept for the merge
  XMLItem* text3 = p->GetChildItem();
  ASSERT_TRUE(text3);
  EXPECT_TRUE(text3->IsPCDATA());
  EXPECT_EQ(text3->GetAuxData(), 12);
  EXPECT_EQ(text3->GetNext(), nullptr);
}

// An exact lower-case xml, or no dtyp, gives a workspace, while XML gives a template: case counts.
// A version stops at its first part that is no number, so 1.x.3 gives 65536 and its 3 is not
// added; an empty one gives 0.
TEST_F(SecondPass, VersionsDocumentTypesAndFlagWords) {
  struct Row {
    const char* attributes;
    int32_t version;
    uint8_t doctype;
  } rows[] = {
      {"vers=\"1.2.0\" dtyp=\"xml\"", 66048, DocRead::kDocWorkspace},
      {"vers=\"2\" dtyp=\"XML\"", 131072, DocRead::kDocTemplate},
      {"vers=\"1.x.3\"", 65536, DocRead::kDocWorkspace},
      {"vers=\"\"", 0, DocRead::kDocWorkspace},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.attributes);
    // A new reader for each row, so no value left by the row before can satisfy a check.
    DocRead reader;
    const std::u16string t = U16(Docs(r.attributes));
    ASSERT_TRUE(reader.ReadApplicationData(reinterpret_cast<const XMLCh*>(t.data()), t.size()));
    EXPECT_EQ(reader.GetDocVersion(), r.version);
    EXPECT_EQ(reader.GetDoctype(), r.doctype);
    EXPECT_FALSE(reader.HasExpansionFlags());
    // Without any reference element the pool is null rather than empty, so callers must test it
    // before use.
    EXPECT_EQ(reader.GetXRefPool(), nullptr);
  }
  // An older file's whole flag word, from another platform, goes through
  // the swap; from this one (2) or an unknown one (0) it stands.
  const XMLItem::FLAGS word = 0x00000120u;
  XMLItem::FLAGS swapped = word;
  XMLItem::SwapFlags(swapped);
  // If the swap left this word unchanged, the loop below could not tell swapped platforms from the
  // others.
  ASSERT_NE(swapped, word);
  for (int plat : {0, 1, 2, 3}) {
    SCOPED_TRACE(plat);
    DocRead reader;
    const std::u16string t = U16("<strt><docs plat=\"" + std::to_string(plat) + "\"></docs><tree trli=\"2\"><doc tgfl=\"" +
                                 std::to_string(word) + "\"></doc></tree></strt>");
    ASSERT_TRUE(reader.ReadApplicationData(reinterpret_cast<const XMLCh*>(t.data()), t.size()));
    ASSERT_TRUE(reader.GetShadowTree()->GetXMLRoot());
    EXPECT_EQ(*reader.GetShadowTree()->GetXMLRoot()->GetFlags(), plat == 1 || plat == 3 ? swapped : word);
  }
}

TEST_F(SecondPass, DataThatDoNotFitFail) {
  // In turn: an unclosed docs, two roots inside tree, no text at all, and two document elements.
  // All go through the same reader_, so the good read at the end also shows that failures do not
  // spoil it for later use.
  for (const char* bad : {"<strt><docs plat=\"2\"></strt>",  // not well-formed
                          "<strt><tree trli=\"1\"><doc tgid=\"1\"></doc><doc tgid=\"2\"></doc></tree></strt>",
                          "", "<strt/><strt/>"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Read(bad));
  }
  // With a byte-order mark of its own.
  const std::u16string t = u"\uFEFF" + U16(Docs("vers=\"1.2.0\""));
  // The mark is part of the buffer and of the length passed; the version must still come out as it
  // does without one.
  EXPECT_TRUE(reader_.ReadApplicationData(reinterpret_cast<const XMLCh*>(t.data()), t.size()));
  EXPECT_EQ(reader_.GetDocVersion(), 66048);
}

}  // namespace
