// The factory of the interface for other plug-ins: the workspaces it finds
// by index, stack position and UUID, closing them, and what it makes and
// takes back; the client plug-in drives it where a client sees the answers.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "InterfaceKit.h"
#include "support/U16String.h"
#include "support/VuuId.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientKorlanADFactory.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/DTDParser.h"
#include "../XmlFile/ReadAhead.h"
#include "xmlweave/XRef.h"

namespace xmltest {
namespace {

// The DTD sits in the internal subset, so the document is complete with no second file. Tests open
// the same text under different names and tell the workspaces apart by name.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (#PCDATA)>]><book>Text</book>";

class InterfaceFactoryTest : public InterfaceTest {
 protected:
  // The result comes through ADInterface::thisOne, which is dereferenced at once, so a test calls
  // this only after StartWithClient() or Start().setUp().
  korlanAD::KorlanADFactory& Factory() { return *ADInterface::thisOne->GetFactory(); }
  // The 36 characters of a workspace's own UUID.
  static std::string UuidOf(Doc* d) {
    // The text comes back as a Pascal string: one length byte and 36 characters make 37 bytes,
    // with no room for a terminator. That is why the result is built from text[0] and not as a C
    // string.
    unsigned char text[37] = {0};
    d->GetXRefPool()->GetSelf()->GetVuuid().GetString(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  // What the client finds: its name, or "-" for nothing.
  std::string Found(const ClientCommand& c) { return c.values[0] ? Text(c) : "-"; }
};

TEST_F(InterfaceFactoryTest, WorkspacesByIndexComeFromTheStackFrontFirstOrInOpeningOrder) {
  StartWithClient();
  Doc* a = OpenXml("a.xml", kSource);
  OpenXml("b.xml", kSource);
  OpenXml("c.xml", kSource);
  // Opening order is a, b, c. Bringing a forward makes the stack a, c, b, so indexes 1 and 2 give
  // different names in the two orders and a mix-up of them shows.
  vfhost::dialogs().steps(a->GetDlgID(), {vfhost::activate()});  // a comes to the front
  ClientCommand count = Send(client::kWorkspaceCount);
  EXPECT_EQ(count.values[0], 3);
  EXPECT_EQ(count.values[1], 1);
  struct Row {
    int64_t index, fromStack;
    std::string name;
  } rows[] = {{0, 1, "a.xml"}, {1, 1, "c.xml"}, {2, 1, "b.xml"}, {0, 0, "a.xml"}, {1, 0, "b.xml"},
              {2, 0, "c.xml"}, {-1, 1, "-"},     {3, 1, "-"},     {-1, 0, "-"},     {3, 0, "-"}};
  // With three documents the valid indexes are 0 to 2. The rows with -1 and 3 lie just outside on
  // both sides and must find nothing in either order.
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.index) + "/" + std::to_string(r.fromStack));
    EXPECT_EQ(Found(Send(client::kWorkspaceAt, {r.index, r.fromStack})), r.name);
  }
}

TEST_F(InterfaceFactoryTest, AWorkspaceIsFoundByItsUuidOnlyWhileItIsOpen) {
  StartWithClient();
  Doc* a = OpenXml("a.xml", kSource);
  OpenXml("b.xml", kSource);
  // Copied as text before the close, because the document must not be asked for its UUID
  // afterwards.
  const std::string uuid = UuidOf(a);
  EXPECT_EQ(Found(Send(client::kWorkspaceByUuid, {}, uuid)), "a.xml");
  EXPECT_EQ(Found(Send(client::kWorkspaceByUuid, {}, std::string(36, '0'))), "-");
  ASSERT_TRUE(a->Close(Doc::kCloseNoAsk));
  // The idle event comes before the lookups, so that they see the state after the close and one
  // idle pass.
  adidlerec idle{};
  fire(ADCB_IDLE, &idle);
  // The global pool still knows the reference, marked not valid: its data
  // is not followed.
  unsigned char text[37] = {36};
  std::memcpy(text + 1, uuid.data(), 36);
  // The pool is asked with a longer key than the plain UUID: a length byte, 36 characters and the
  // nine of the suffix, 1 + 36 + 9 = 46 bytes.
  unsigned char data[46] = {0};
  std::memcpy(data, text, 37);
  ad::adnumstr_1095(data, reinterpret_cast<const uint8_t*>("\x09-00000000"));
  XRef* ref = GlobalXRefPool::thisOne->XRefFromVuuid(VuuId(data));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->GetValid(), 0);
  EXPECT_EQ(Found(Send(client::kWorkspaceByUuid, {}, uuid)), "-");
  // A length byte beyond the 36 characters is not followed either.
  text[0] = 255;
  // The array has only 37 bytes, so following a length of 255 would read far past its end. The
  // answer must be null although the 36 characters themselves are unchanged.
  EXPECT_EQ(Factory().CreateXmlWorkspace(&text), nullptr);
}

TEST_F(InterfaceFactoryTest, ACancelledCloseKeepsTheObjectACompletedOneDestroysIt) {
  StartWithClient();
  Doc* a = OpenXml("a.xml", kSource);
  // Only a changed document gives the close a reason to ask. The cancel below depends on that
  // question being put.
  a->ContentDirty();
  vfhost::host().alertAnswers() = {2};  // cancel at the question whether to save
  ClientCommand kept = Send(client::kCloseCurrent, {0});
  // After the cancel values[0] is 1 and the document stays in the list; after the completed close
  // both go to zero. The second command can therefore work on the same document.
  EXPECT_EQ(kept.result, 0);
  EXPECT_EQ(kept.values[0], 1);
  EXPECT_EQ(DocList::thisOne->GetCount(), 1);
  // Bit 0: close without asking.
  ClientCommand closed = Send(client::kCloseCurrent, {1});
  EXPECT_EQ(closed.result, 1);
  EXPECT_EQ(closed.values[0], 0);
  EXPECT_EQ(DocList::thisOne->GetCount(), 0);
  EXPECT_EQ(Send(client::kWorkspaceCount).values[1], 0);
  EXPECT_EQ(Send(client::kCloseCurrent, {1}).result, -1);  // none left to make an object of
}

// Called in process: the host gives a window a plug-in makes during another
// plug-in's call to the caller, whose procedure it is not.
TEST_F(InterfaceFactoryTest, OpeningByPathGivesTheListsAnswerAndLeavesTheCallersFileAndPort) {
  ASSERT_TRUE(Start().setUp());
  korlanAD::KorlanADFactory& f = Factory();
  std::ofstream(Posix("a.xml"), std::ios::binary) << kSource;
  AddTestResource(Code("TEST"), 128, "x");  // the test's own file, current
  const int16_t caller = CurResFile();
  // The current file must differ from the plug-in's own. If they were the same, the later
  // comparison with caller would pass even when the open left the plug-in's file current.
  ASSERT_NE(caller, MainAD::adResFNum);
  GrafPtr before = nullptr;
  GetPort(&before);
  // Builds a Pascal path: the length in one byte, then the characters, so a path must stay within
  // 255. The vector keeps the bytes alive and writable for the call.
  auto path = [&](const std::string& name) {
    std::string p = char(Hfs(name).size()) + Hfs(name);
    return std::vector<unsigned char>(p.begin(), p.end());
  };
  vfhost::host().alertAnswers().push_back(1);  // open the foreign file
  std::vector<unsigned char> a = path("a.xml");
  EXPECT_EQ(f.OpenXmlWorkspace(a.data(), 0), 0);
  GrafPtr after = nullptr;
  GetPort(&after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(CurResFile(), caller);
  ASSERT_EQ(DocList::thisOne->GetCount(), 1);
  std::unique_ptr<korlanAD::XmlWorkspace> first(f.CreateXmlWorkspaceAt(0, 0));
  ASSERT_TRUE(first);
  unsigned char name[256] = {0};
  first->GetName(name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "a.xml");
  std::vector<unsigned char> none = path("none.xml");
  // A missing file gives a nonzero answer, and the failed open must also put back the caller's
  // resource file and add nothing to the list.
  EXPECT_NE(f.OpenXmlWorkspace(none.data(), 0), 0);
  EXPECT_EQ(CurResFile(), caller);
  EXPECT_EQ(DocList::thisOne->GetCount(), 1);
}

// The guard against entity bombs stops a workspace's open in its own
// words, in the parse errors' dialog, as it stops the plug-in's parser; a
// raised limit lets the document in (xmllint takes it as valid).
TEST_F(InterfaceFactoryTest, TheEntityGuardStopsAnOpenInItsOwnWords) {
  ASSERT_TRUE(Start().setUp());
  korlanAD::KorlanADFactory& f = Factory();
  std::string body;
  // 3000 references are one more than the first limit, 2999, and exactly the second, 3000. The
  // pair pins the boundary: a count equal to the limit is still allowed.
  for (int i = 0; i < 3000; ++i) body += "&e;";
  std::ofstream(Posix("many.xml"), std::ios::binary)
      << "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ENTITY e \"x\">]><r>" << body << "</r>";
  // An independent check that the document is valid, so the refusal below can come only from the
  // limit and not from a mistake in the text.
  EXPECT_EQ(std::system(("xmllint --noout --valid '" + Posix("many.xml") + "'").c_str()), 0);
  std::string p = char(Hfs("many.xml").size()) + Hfs("many.xml");
  std::vector<unsigned char> path(p.begin(), p.end());
  // Holds the variable for one scope and removes it at the end, so a limit does not reach later
  // tests even when a check fails.
  struct Limit {
    explicit Limit(const char* n) { ::setenv("VARLO_XML_ENTITY_LIMIT", n, 1); }
    ~Limit() { ::unsetenv("VARLO_XML_ENTITY_LIMIT"); }
  };
  // The threshold is shared static state, saved here and restored after the loop. The loop uses
  // EXPECT throughout, since a failing ASSERT would return before the restore.
  const uint64_t threadFrom = xmlweave::ReadAhead::ThreadFrom();
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "parsed ahead" : "parsed here");
    // A threshold of 0 lets this small file be parsed ahead, and the largest value keeps it from
    // that, so both ways must give the same message.
    xmlweave::ReadAhead::SetThreadFrom(ahead ? 0 : UINT64_MAX);
    Limit limit("2999");
    std::string shown;
    vfhost::DialogStep look{vfhost::DialogStep::Do};
    // The text is copied while the dialog is still open; the OK step that follows ends it.
    look.action = [&](vfhost::Dialog& d) { shown = d.item(ParserErrorHandler::kErrorField)->text; };
    vfhost::dialogs().script(ParserErrorHandler::kDialogID, {look, vfhost::ok()});
    vfhost::host().alertAnswers().push_back(1);  // open the foreign file
    // Remembers how many reports exist already, so only those added by this open are checked. The
    // guard's stop must not be reported as a lack of memory.
    const size_t reports = vfhost::host().errorReports().size();
    EXPECT_NE(f.OpenXmlWorkspace(path.data(), 0), 0);
    EXPECT_EQ(shown, "The document expands entities more than 2999 times. at ( 0 , 0 )");
    for (size_t i = reports; i < vfhost::host().errorReports().size(); ++i)
      EXPECT_NE(vfhost::host().errorReports()[i].number, memFullErr);
    EXPECT_EQ(DocList::thisOne->GetCount(), 0);
  }
  xmlweave::ReadAhead::SetThreadFrom(threadFrom);
  Limit limit("3000");
  vfhost::host().alertAnswers().push_back(1);
  EXPECT_EQ(f.OpenXmlWorkspace(path.data(), 0), 0);
  EXPECT_EQ(DocList::thisOne->GetCount(), 1);
}

TEST_F(InterfaceFactoryTest, DisposeOfNullDoesNothingAndUnknownCommandsAreSaidSo) {
  StartWithClient();
  EXPECT_EQ(Send(client::kDisposeNulls).result, 0);
  EXPECT_EQ(Send(42).result, client::kUnknownCommand);
}

TEST_F(InterfaceFactoryTest, TheCurrentWorkspaceAndTheSimpleAnswers) {
  ASSERT_TRUE(Start().setUp());
  korlanAD::KorlanADFactory& f = Factory();
  EXPECT_EQ(f.CurrentXmlWorkspace(), 0);
  EXPECT_EQ(f.CreateCurrentXmlWorkspace(), nullptr);
  Doc* a = OpenXml("a.xml", kSource);
  // The unique_ptr deletes the workspace object at the end of the test; the objects made further
  // down go back through Dispose instead.
  std::unique_ptr<korlanAD::XmlWorkspace> current(f.CreateCurrentXmlWorkspace());
  ASSERT_TRUE(current);
  EXPECT_EQ(static_cast<ClientXmlWorkspace*>(current.get())->GetDoc(), a);
  EXPECT_EQ(f.GetDynamicContentMarkerId(), FourCC("VkT`"));
  EXPECT_EQ(f.GetDynamicContentMarkerSize(), 11);
  SetLanguage(3);
  EXPECT_EQ(f.GetLanguageId(), 3);
  const int16_t first = f.AllocateContextMenuId();
  EXPECT_GE(first, 30000);
  // Consecutive calls give consecutive ids, so two callers do not get the same one.
  // CreateContextMenu below keeps the id it is given.
  EXPECT_EQ(f.AllocateContextMenuId(), first + 1);
  korlanAD::ContextMenu* menu = f.CreateContextMenu(31000);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetMenuId(), 31000);
  EXPECT_EQ(menu->GetRowCount(), 0);
  f.Dispose(menu);
  korlanAD::DynamicContent* links = f.CreateDynamicContent();
  EXPECT_NE(links, nullptr);
  f.Dispose(links);
  korlanAD::XmlParser* parser = f.CreateXmlParser();
  EXPECT_NE(parser, nullptr);
  f.Dispose(parser);
}

TEST_F(InterfaceFactoryTest, UuidsFromTextCompareWithTheWorkspacesOwn) {
  ASSERT_TRUE(Start().setUp());
  korlanAD::KorlanADFactory& f = Factory();
  Doc* a = OpenXml("a.xml", kSource);
  unsigned char text[37] = {36};
  const std::string uuid = UuidOf(a);
  std::memcpy(text + 1, uuid.data(), 36);
  // Two objects from the same text show that equality goes by value and not by identity. The one
  // made without text serves as the unequal case and reads back as all zeros.
  std::unique_ptr<korlanAD::VUUID> id(f.CreateVUUID(&text)), again(f.CreateVUUID(&text)), nil(f.CreateVUUID());
  ASSERT_TRUE(id && again && nil);
  EXPECT_EQ(*id == *again, 1);
  EXPECT_EQ(*id != *nil, 1);
  unsigned char back[37] = {0};
  ASSERT_EQ(id->GetString(&back), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back + 1), back[0]), uuid);
  ASSERT_EQ(nil->GetString(&back), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back + 1), back[0]), "00000000-0000-0000-0000-000000000000");
}

TEST_F(InterfaceFactoryTest, TextHelpersWidenNarrowAndConvert) {
  ASSERT_TRUE(Start().setUp());
  korlanAD::KorlanADFactory& f = Factory();
  const unsigned char name[] = "\x04" "N\x8Eve";  // Mac Roman e-acute
  std::unique_ptr<uint16_t[]> wide(f.UcharToU16(name));
  ASSERT_TRUE(wide);
  // The wide form keeps the Pascal layout: unit 0 is the count, 4, and the characters follow in
  // units 1 to 4. So wide[2] is the second character, still 0x8E and not converted to Unicode.
  EXPECT_EQ(f.U16STRLEN(wide.get()), 4);
  EXPECT_EQ(wide[2], 0x8E);  // each byte one unit
  uint16_t into[8] = {0};
  EXPECT_EQ(f.UcharToU16(name, into), into);
  EXPECT_EQ(into[0], 4);
  EXPECT_EQ(into[4], 'e');
  std::unique_ptr<unsigned char[]> narrow(f.U16ToUchar(wide.get()));
  ASSERT_TRUE(narrow);
  // Five bytes are compared, the length byte and the four characters, so the way back must restore
  // the count as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(narrow.get()), 5), std::string(reinterpret_cast<const char*>(name), 5));
  // Mac Roman to UTF-8.
  unsigned char out[16] = {0};
  // The input starts after the length byte. Four bytes become five, because the accented letter
  // takes two in UTF-8; the zeroed buffer leaves a terminator behind them for the comparison.
  EXPECT_EQ(f.ConvertToEncoding(name + 1, 4, 52, out, sizeof out, 121), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out)), "N\xC3\xA9ve");
}

}  // namespace
}  // namespace xmltest
