// The workspace writer: files written under the test's volume, read back by
// the reader, checked by xmllint and Xerces-C's SAXCount, the application
// instruction's data by xmllint after Python's minidom extracts it; the
// save dialog's XML pane; replacing an existing file only when the export
// succeeded.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ShellKit.h"
#include "carbonlite/Files.h"
#include "xmlweave/Utilities.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/ADData.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

using vfhost::host;
using xmltest::Ascii;
using xmltest::ReadFile;
using xmltest::Shell;

// Writes one line for each item below the given one, parents before children: depth, type number,
// tag name for elements, ID, attributes and content. The given item itself is not written. Two
// trees with the same text agree in structure, IDs and data.
void Dump(const XMLItem* item, int depth, std::ostringstream& out) {
  for (const XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    out << depth << ' ' << int(c->GetItemType());
    if (c->GetItemType() == kXMLElement) out << ' ' << Ascii(c->GetTagName());
    out << " #" << c->GetID();
    // Attributes without a value handle are left out. Sizes are passed explicitly because the data
    // in a handle need not end in a zero byte.
    if (XMLAttList* l = c->GetAttList())
      for (int32_t k = 0; k < l->CountArrayItems(); ++k)
        if (Handle v = l->GetAt(k)->GetValue())
          out << ' ' << Ascii(l->GetAt(k)->GetName()) << '=' << std::string(*v, size_t(GetHandleSize(v)));
    if (c->HasContent()) out << " [" << std::string(*c->GetTagContent(), size_t(c->GetTagContentSize())) << ']';
    out << '\n';
    Dump(c, depth + 1, out);
  }
}

// Python's minidom gives the application instruction's data (expat reads
// no Shift_JIS: that file goes through Python's codec first).
const char kExtract[] = R"PY(
import sys
from xml.dom import minidom
raw = open(sys.argv[1], 'rb').read()
if b'Shift_JIS' in raw[:80]:
    raw = raw.decode('shift_jis').replace('encoding="Shift_JIS"', 'encoding="UTF-8"', 1).encode('utf-8')
doc = minidom.parseString(raw)
for n in doc.childNodes:
    if n.nodeType == n.PROCESSING_INSTRUCTION_NODE and n.target == 'korlan.varlo':
        sys.stdout.write(n.data)
)PY";

class DocSaveTest : public xmltest::DocumentsTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    DocRead::sReportErrors = 0;
    // The script lies beside the Documents folder and not in it, so it does not show in the
    // listings that WriteErrorLeavesTheOldFile compares. The temporary stream closes the file at
    // the end of the statement.
    std::ofstream(disk() + "/extract.py") << kExtract;
  }
  std::string Path(const std::string& name) { return disk() + "/Documents/" + name; }
  // The temporary stream is flushed and closed before the path is returned, so the file can be
  // read at once. Binary mode keeps the bytes as given.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  // Gives null when the file cannot be opened. Otherwise the caller owns the reader, which still
  // owns its tree until MoveXMLOwnership.
  std::unique_ptr<DocRead> Read(const std::string& path) {
    auto r = std::make_unique<DocRead>();
    if (!r->Open(P(path), DocRead::kOPENF_SURPRESSPROMPT)) return nullptr;
    return r;
  }
  // A workspace made of what the reader gives for a file: a foreign XML
  // file becomes a new workspace of its own, with a fresh own reference.
  std::unique_ptr<Doc> Workspace(const std::string& path) {
    // Queued before the read, because the question comes up while the file is being opened.
    host().alertAnswers().push_back(1);  // yes, open the foreign file
    auto r = Read(path);
    // Drops the alert about the foreign file, so a test that counts alerts sees only those of its
    // own save.
    host().alerts().clear();
    if (!r) return nullptr;
    auto d = std::make_unique<Doc>();
    // The tree has to leave the reader here, since the reader is destroyed when this function
    // returns and the document lives on.
    d->AdoptTree(r->MoveXMLOwnership(), true);
    d->SetDocName(P("w"));
    d->NewDocXRef();
    return d;
  }
  // The top item is not printed, so the root element stands at depth 0 and its children at depth
  // 1.
  static std::string Tree(XMLTree* t) {
    std::ostringstream out;
    Dump(t->GetTopItem(), 0, out);
    return out.str();
  }
  // Saved straight to the path, without the dialog.
  short SaveTo(Doc& d, const std::string& path, short encoding, int32_t flags = 0) {
    FSSpec spec;
    // A negative code is accepted as well as 0, because the target of a first save does not exist
    // yet.
    EXPECT_LE(cl::SpecFromPosix(path, &spec), 0);
    // A Pascal string: the length in byte 0, then up to 255 bytes of text.
    uint8_t full[256] = {0};
    ad::adfile_4006(&spec, full, 1);
    if (!full[0]) {  // a file still to be made: its folder's path and the name
      FSSpec folder;
      cl::SpecFromPosix(path.substr(0, path.rfind('/')), &folder);
      ad::adfile_4006(&folder, full, 1);
      const std::string leaf = path.substr(path.rfind('/') + 1);
      // Raises the length and puts the colon in the new last place. With a folder path of 10 bytes
      // the length becomes 11, the colon goes to index 11 and the leaf starts at index 12.
      full[++full[0]] = ':';
      std::memcpy(full + 1 + full[0], leaf.data(), leaf.size());
      // The length is a single byte, so folder, colon and leaf together must stay within 255.
      full[0] = uint8_t(full[0] + leaf.size());
    }
    ADSaveXwsInfo info(full, encoding, ADSaveXwsInfo::kToPath | flags, 1);
    DocSave save;
    short used = encoding;
    const short r = save.Save(&d, 0, used, &info);
    // Returns 0 only for success. A failure that left no code in info becomes -1, so it cannot be
    // mistaken for success.
    return r ? short(info.result ? info.result : -1) : 0;
  }
};

const char kFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE book [<!ELEMENT book (title, sec+)><!ELEMENT title (#PCDATA)>"
    "<!ELEMENT sec (#PCDATA|b)*><!ELEMENT b (#PCDATA)>"
    "<!ATTLIST sec id ID #IMPLIED kind CDATA #IMPLIED>]>"
    "<book><title>T &amp; &lt;x&gt;</title><sec id=\"s1\" kind='a\"b'>Lead <b>bold</b><!----><?keep it?> tail</sec>"
    "<sec>more</sec></book>";

// Saves one document in three encodings and checks each file from outside, with two parsers and
// Python, before the plug-in's own reader compares the trees.
TEST_F(DocSaveTest, WorkspaceFilesInEachEncodingReopenToTheSameTree) {
  struct Case {
    short encoding;
    // Whether the file must begin with the bytes FE FF, the big-endian UTF-16 byte order mark.
    bool mark;
  } cases[] = {{121, false}, {126, true}, {1, false}};
  const std::string source = Write("in.xml", kFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    auto d = Workspace(source);
    ASSERT_TRUE(d);
    // The empty comment is written nowhere.
    std::string before = Tree(d->GetXML());
    // In Dump's form this is depth 2, type 3, ID 11 with no content: the empty comment inside the
    // first sec. The line is 8 characters long with its newline, which is what the erase removes.
    const size_t empty = before.find("2 3 #11\n");
    ASSERT_NE(empty, std::string::npos) << before;
    before.erase(empty, 8);
    const std::string out = Path("out" + std::to_string(c.encoding) + ".xml");
    ASSERT_EQ(SaveTo(*d, out, c.encoding), 0);
    const std::string bytes = ReadFile(out);
    EXPECT_EQ(bytes.substr(0, 2) == "\xFE\xFF", c.mark);
    // Starts at -1 so that a command which never set it would not pass for a success.
    int rc = -1;
    Shell("xmllint --noout '" + out + "'", &rc);
    EXPECT_EQ(rc, 0);
    Shell("SAXCount '" + out + "'", &rc);
    EXPECT_EQ(rc, 0);
    const std::string data = Shell("/usr/bin/python3 " + disk() + "/extract.py '" + out + "'");
    // The instruction's data is itself an XML document, so it is written out and checked for being
    // well formed on its own.
    std::ofstream(disk() + "/pi.xml") << data;
    Shell("xmllint --noout - < " + disk() + "/pi.xml", &rc);
    EXPECT_EQ(rc, 0) << data;
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // beginning of the data.
    EXPECT_EQ(data.rfind("<strt><docs plat=\"2\" vers=\"1.2.0\" dtyp=\"xml\" dttr=\"", 0), 0u) << data;
    // One own reference, no DTD name, the empty comment nowhere, no data
    // of other plug-ins.
    size_t refs = 0;
    // The pattern also matches the start of "<xrse", so a count of 1 together with the next search
    // means that the one reference is that element.
    for (size_t at = data.find("<xr"); at != std::string::npos; at = data.find("<xr", at + 1)) ++refs;
    EXPECT_EQ(refs, 1u);
    EXPECT_NE(data.find("<xrse xrui="), std::string::npos);
    EXPECT_EQ(data.find("dtnm"), std::string::npos);
    EXPECT_EQ(data.find("<COMMENT"), std::string::npos);
    EXPECT_NE(data.find("<PI "), std::string::npos);
    // In the two-byte encoding these ASCII patterns could never match the raw bytes, so the checks
    // would prove nothing there.
    if (!c.mark) {
      EXPECT_EQ(bytes.find("<!---->"), std::string::npos);
      EXPECT_EQ(bytes.find("korlan.varlo_end"), std::string::npos);
    }
    auto back = Read(out);
    ASSERT_TRUE(back);
    // The dump includes the IDs, so items must come back with the numbers they had, and the gap
    // left by the dropped comment must stay.
    EXPECT_EQ(Tree(back->GetXMLTree()), before);
    EXPECT_FALSE(back->Is3rdPartyXML());
    // Takes the tree from the reader, so it has to be freed here. The DTD is fetched while the
    // tree still exists and is then deleted separately.
    XMLTree* read = back->MoveXMLOwnership();
    DTDTree* readDTD = read->GetDTD();
    delete read;
    delete readDTD;
    if (c.encoding == 1) {
      // Python's codec raises an error on bytes that are not valid Shift_JIS, so "ok" also means
      // that the whole file could be decoded.
      std::ofstream(disk() + "/sj.py") << "import sys\nt = open(sys.argv[1], 'rb').read().decode('shift_jis')\n"
                                          "sys.stdout.write('ok' if 'Lead <b>bold</b>' in t else 'missing')\n";
      EXPECT_EQ(Shell("/usr/bin/python3 " + disk() + "/sj.py '" + out + "'"), "ok");
    }
  }
}

TEST_F(DocSaveTest, StandaloneFilesAreValidAndPluginDataEndWithTheMarker) {
  auto d = Workspace(Write("in.xml", kFile));
  ASSERT_TRUE(d);
  d->SetStandalone(true);
  // The length is that of the text without its closing zero, 9 here. Data stored with a 1 after
  // the length is written to the file, while the 2 given for efgh keeps it out.
  d->GetADData()->SetADData(FourCC("abcd"), "some data", 9, 1, 1);
  // The code becomes the target of a processing instruction, and an XML name cannot begin with a
  // digit. Writing it would make the file malformed.
  d->GetADData()->SetADData(FourCC("1bad"), "never", 5, 1, 1);  // not a name
  d->GetADData()->SetADData(FourCC("efgh"), "kept in memory", 14, 2, 1);
  const std::string out = Path("s.xml");
  ASSERT_EQ(SaveTo(*d, out, 121, ADSaveXwsInfo::kStandalone), 0);
  int rc = -1;
  // With --valid the document is also checked against its DTD, beyond being well formed.
  const std::string msg = Shell("xmllint --valid --noout '" + out + "'", &rc);
  EXPECT_EQ(rc, 0) << msg;
  const std::string bytes = ReadFile(out);
  // Fixes the order: the plug-in's instruction directly follows another instruction, then come the
  // end marker, a carriage return and a comment.
  EXPECT_NE(bytes.find("?><?abcd some data?><?korlan.varlo_end?>\r<!--"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("never"), std::string::npos);
  EXPECT_EQ(bytes.find("kept in memory"), std::string::npos);
}

TEST_F(DocSaveTest, PlainXMLHasNoApplicationData) {
  auto d = Workspace(Write("in.xml", kFile));
  ASSERT_TRUE(d);
  const std::string out = Path("plain.xml");
  ASSERT_EQ(SaveTo(*d, out, 121, ADSaveXwsInfo::kPlainXML), 0);
  const std::string bytes = ReadFile(out);
  EXPECT_EQ(bytes.find("korlan"), std::string::npos);
  // The source's only comment is empty and is never written, so any comment found here would be
  // the writer's own.
  EXPECT_EQ(bytes.find("<!--"), std::string::npos);
  // Saving as plain XML also changes the document in memory, which now counts as a foreign one.
  EXPECT_TRUE(d->IsThirdParty());
}

// A failed write leaves the old file as it was: data, resource fork and
// Finder information; the error is reported and no scratch file is left.
TEST_F(DocSaveTest, WriteErrorLeavesTheOldFile) {
  auto d = Workspace(Write("in.xml", kFile));
  ASSERT_TRUE(d);
  const std::string out = Write("old.xml", "old contents");
  FSSpec spec;
  ASSERT_EQ(cl::SpecFromPosix(out, &spec), noErr);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  // The old file gets a type, a creator and a resource fork of its own, so losing any of them in
  // the failed save would show.
  info.fdType = FourCC("TEXT");
  info.fdCreator = FourCC("ABCD");
  ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
  int16_t rf = 0;
  ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &rf), noErr);
  // The count is passed by address and must match the 4 bytes of "rsrc".
  int32_t n = 4;
  ASSERT_EQ(FSWrite(rf, &n, "rsrc"), noErr);
  FSClose(rf);
  const std::string rsrc = ReadFile(cl::ResourceForkPath(spec)), finfo = ReadFile(cl::FinderInfoPath(spec));
  // This is the length of the listing's text, not a number of files. A leftover scratch file would
  // lengthen it, and -a brings in names that begin with a dot.
  const size_t files = Shell("ls -a '" + disk() + "/Documents'").size();
  cl::test::FailWrites(1, 1000);  // the volume check's write passes
  EXPECT_NE(SaveTo(*d, out, 121), 0);
  // Switched off before the second save, which has to succeed.
  cl::test::FailWrites(0, 0);
  EXPECT_EQ(ReadFile(out), "old contents");
  EXPECT_EQ(ReadFile(cl::ResourceForkPath(spec)), rsrc);
  EXPECT_EQ(ReadFile(cl::FinderInfoPath(spec)), finfo);
  EXPECT_FALSE(host().errorReports().empty());
  EXPECT_EQ(Shell("ls -a '" + disk() + "/Documents'").size(), files);
  // Saved after all: the new data, the same resource fork and creator.
  ASSERT_EQ(SaveTo(*d, out, 121), 0);
  EXPECT_NE(ReadFile(out).find("korlan.varlo"), std::string::npos);
  EXPECT_EQ(ReadFile(cl::ResourceForkPath(spec)), rsrc);
  // Read again from disk, since info still holds the values set before the saves.
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdCreator, FourCC("ABCD"));
}

TEST_F(DocSaveTest, SavingIntoTheFileHeldOpenReusesIt) {
  auto d = Workspace(Write("in.xml", kFile));
  ASSERT_TRUE(d);
  const std::string out = Write("open.xml", "held");
  FSSpec spec;
  ASSERT_EQ(cl::SpecFromPosix(out, &spec), noErr);
  int16_t ref = 0;
  // The file is open for reading and writing throughout the save, as it would be if something else
  // were still using it.
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
  EXPECT_EQ(SaveTo(*d, out, 121), 0);
  int32_t eof = 0;
  EXPECT_EQ(GetEOF(ref, &eof), noErr);  // still open
  FSClose(ref);
  EXPECT_EQ(ReadFile(out).rfind("<?xml", 0), 0u);
  // The end of file seen through the old reference equals the size of the new file, so the
  // reference looks at the new data and not at a replaced file of 4 bytes.
  EXPECT_EQ(int32_t(ReadFile(out).size()), eof);
}

// A new workspace asks for its file: the pane's file-type pop-up switched to
// template changes the name's ending and forces the standalone box on.
TEST_F(DocSaveTest, SaveDialogProposesTheNameAndThePaneFollowsTheType) {
  auto d = Workspace(Write("in.xml", kFile));
  ASSERT_TRUE(d);
  d->SetDocName(P("Untitled 1"));
  // A Pascal string again, length first. This is the ending the name field must show once the type
  // has changed.
  expFileType[1][0] = 3;
  std::memcpy(expFileType[1] + 1, "xmt", 3);
  // Both the pane's choice and the dialog's steps are queued first, because Save returns only when
  // the dialog is finished.
  vfhost::dialogs().script(20100, {vfhost::choose(2, 1)});
  vfhost::dialogs().saveSteps({{vfhost::SaveStep::Validate}, {vfhost::SaveStep::Save, Path("chosen.xmt")}});
  DocSave save;
  short enc = 121;
  // Without an info record there is no target path, so the save has to ask for one.
  ASSERT_EQ(save.Save(d.get(), 0, enc, nullptr), 0);
  ASSERT_EQ(vfhost::dialogs().saveRequests().size(), 1u);
  const vfhost::SaveRequest& r = vfhost::dialogs().saveRequests()[0];
  // name holds what was proposed when the dialog opened, and nameField what it read after the
  // pop-up changed: .xml became .xmt.
  EXPECT_EQ(r.name, "Untitled 1.xml");
  EXPECT_EQ(r.panes, std::vector<int32_t>{20100});
  EXPECT_EQ(r.nameField, "Untitled 1.xmt");
  vfhost::Dialog* pane = vfhost::dialogs().byResource(20100);
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->item(5)->value, 1);
  // The box is both ticked and disabled, so the user cannot clear it for a template.
  EXPECT_FALSE(pane->item(5)->enabled);
  const std::string bytes = ReadFile(Path("chosen.xmt"));
  EXPECT_NE(bytes.find("dtyp=\"template\""), std::string::npos);
  EXPECT_NE(bytes.find("standalone=\"yes\""), std::string::npos);
  // The test never set this itself, so the forced choice has gone from the pane into the document.
  EXPECT_TRUE(d->IsStandalone());
}

TEST_F(DocSaveTest, FileChangedOnDiskAsksBeforeSaving) {
  auto d = Workspace(Write("in.xml", kFile));
  ASSERT_TRUE(d);
  const std::string out = Path("w.xml");
  ASSERT_EQ(SaveTo(*d, out, 121), 0);
  d->SetOpenFlag(3);
  // Takes the file's present time as the reference, so the comparison right after it gives 0.
  d->UpdateTimeStamp();
  EXPECT_EQ(d->TimeStampChanged(nullptr, nullptr), 0);
  // Sets access and modification time to 1,000,000 seconds after the epoch, far from the time just
  // recorded. The contents stay the same, so the time alone must raise the question.
  struct utimbuf t{1000000, 1000000};
  ASSERT_EQ(utime(out.c_str(), &t), 0);
  const std::string old = ReadFile(out);
  // With answer 2 the save stops: it returns 1, sets the result to 0x7FFF and leaves the file's
  // bytes alone.
  host().alertAnswers().push_back(2);
  ADSaveXwsInfo info(nullptr, 121, 0, 0);
  DocSave save;
  short enc = 121;
  EXPECT_EQ(save.Save(d.get(), 0, enc, &info), 1);
  EXPECT_EQ(info.result, 0x7FFF);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 25400);
  EXPECT_EQ(ReadFile(out), old);
  std::remove(out.c_str());
  // A file that is gone gives -1, distinct from the 0 for an unchanged one.
  EXPECT_EQ(d->TimeStampChanged(nullptr, nullptr), -1);
}

}  // namespace
