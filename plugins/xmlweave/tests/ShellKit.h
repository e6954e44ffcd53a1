// Tests of the XML plug-in itself: its core linked into the test and entered
// through its own ADActivateCallback with its built resource file, beside
// the fakes of the plug-ins it looks up (all present unless a test says
// otherwise), so that tests see its objects and globals as well as the call
// log and the host model; and what the tests share: workspaces in files and
// windows, the front layout, tools' output and the text of strings and items.
#pragma once

#include <xercesc/util/PlatformUtils.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/XMLTree.h"

namespace xmltest {

using Names = std::vector<std::string>;

inline const std::string kResources = std::string(VF_ROOT_DIR) + "/Addendix/xmlweave.adx/Contents/Resources/xmlweave.rsrc";

struct Neighbours {
  int placeholderGroups = 3;
  bool webTools = true, tables = true, articles = true;
};

class ShellTest : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The host's folder is the test's own: setup makes the template folders
    // there.
    std::filesystem::create_directories(disk() + "/Applications");
    model().applicationFolder = disk() + "/Applications";
    // The test process keeps the XML library up for the plug-in's whole life.
    xercesc::XMLPlatformUtils::Initialize();
    // The reader's switches are the process's: as a new one has them, not
    // as the last test of this one left them.
    DocRead::sReportErrors = 1;
    DocRead::sPromptUser = 1;
  }
  void TearDown() override {
    HostTest::TearDown();
    xercesc::XMLPlatformUtils::Terminate();
  }

  vfhost::LoadResult Start(vfhost::LoadOptions o = {}, Neighbours n = {}, int32_t (*entry)(void*) = ADActivateCallback) {
    if (n.webTools) vfhost::fakes::WebTools();
    if (n.tables) vfhost::fakes::Tables();
    if (n.articles) vfhost::fakes::Articles();
    // Last, so that no other fake's group follows a missing one of its own.
    if (n.placeholderGroups) vfhost::fakes::Placeholder(n.placeholderGroups);
    o.resourceFile = kResources;
    vfhost::LoadResult r = link("xmlweave", entry, o);
    // Tests also call into the core directly, as code of the plug-in: its
    // file is then current, as it is during every call the host makes.
    if (vfhost::Plugin* p = vfhost::host().plugin("xmlweave"); p && p->resFile > 0) UseResFile(p->resFile);
    return r;
  }
  vfhost::Plugin& Plugin() { return *vfhost::host().plugin("xmlweave"); }
  std::vector<int32_t> Codes() {
    std::vector<int32_t> c;
    for (const vfhost::Registration& r : Plugin().registrations) c.push_back(r.code);
    return c;
  }
  int32_t SetLanguage(int16_t language) {
    adsetlanguagerec r{};
    r.language = language;
    return fire(ADCB_SETLANGUAGE, &r);
  }
  // A resource of the test's own (a file opened once on the test's disk,
  // left current: the chain is searched from it back to the plug-in's).
  void AddTestResource(ResType type, int16_t id, const std::string& bytes) {
    if (resFile_ < 0) {
      std::string path = disk() + "/Test.rsrc";
      ASSERT_EQ(cl::CreateResFilePath(path), noErr);
      resFile_ = cl::OpenResFilePath(path, fsRdWrPerm);
      ASSERT_GE(resFile_, 0);
    }
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(bytes.data(), &h, Size(bytes.size())), noErr);
    UseResFile(resFile_);
    AddResource(h, type, id, reinterpret_cast<const uint8_t*>("\0"));
    ASSERT_EQ(ResError(), noErr);
  }
  size_t Count(const std::string& name, size_t since = 0) {
    Names n = log().names(since);
    return size_t(std::count(n.begin(), n.end(), name));
  }

  int16_t resFile_ = -1;
};

// A length-byte copy of the string into a buffer of 256.
inline void SetP(uint8_t* p, const std::string& s) {
  p[0] = uint8_t(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

// Tests of workspaces in files under the test's documents folder and in
// their windows.
class DocumentsTest : public ShellTest {
 protected:
  std::string Posix(const std::string& name) { return disk() + "/Documents/" + name; }
  // The host's full path of a file under the test's documents.
  std::string Hfs(const std::string& name) {
    FSSpec folder;
    cl::SpecFromPosix(disk() + "/Documents", &folder);
    uint8_t full[256] = {0};
    ad::adfile_4006(&folder, full, 1);
    return std::string(reinterpret_cast<const char*>(full + 1), full[0]) + ":" + name;
  }
  // A length-byte string, as the workspace's calls take names and paths.
  static U16String P(const std::string& s) {
    return U16String(reinterpret_cast<const uint8_t*>((char(s.size()) + s).c_str()), U16String::kDefault);
  }
  // A workspace file written by the plug-in's writer from the foreign XML
  // source (read from src.xml); `edit` changes the workspace before it is
  // saved. Answers the file's host path.
  std::string WriteWorkspace(const std::string& name, const std::string& source, int32_t flags = 0,
                             const std::function<void(Doc&)>& edit = {}) {
    std::ofstream(Posix("src.xml"), std::ios::binary) << source;
    vfhost::host().alertAnswers().push_back(1);  // open the foreign file
    DocRead r;
    EXPECT_TRUE(r.Open(P(Posix("src.xml")), DocRead::kOPENF_SURPRESSPROMPT));
    vfhost::host().alerts().clear();
    Doc d;
    DocList::thisOne->DecrementDocCount();  // made outside the list: takes no id
    d.AdoptTree(r.MoveXMLOwnership(), true);
    d.SetDocName(P(name));
    d.NewDocXRef();
    if (edit) edit(d);
    const std::string full = Hfs(name);
    uint8_t p[256];
    SetP(p, full);
    ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kNoValidate | flags, 1);
    DocSave save;
    short enc = 121;
    EXPECT_EQ(save.Save(&d, 0, enc, &info), 0);
    return full;
  }
  // Opens the foreign XML text (written to the name) as a workspace of the
  // list in its window, at the cascade offset when one is given.
  Doc* OpenShown(const std::string& name, const std::string& source, const Point* cascade = nullptr) {
    std::ofstream(Posix(name), std::ios::binary) << source;
    vfhost::host().alertAnswers().push_back(1);  // open the foreign file
    Doc* d = new Doc;
    DocList::thisOne->AddDoc(d);
    DocList::thisOne->SetCurrentDoc(d);
    if (cascade) d->SetNewWindowPos(*cascade);
    EXPECT_EQ(d->OpenDoc(P(Hfs(name)), 0, -3), 0);
    vfhost::host().alerts().clear();
    d->ShowWindow(true);
    return d;
  }
  static vfhost::Dialog& WindowOf(Doc* d) { return *vfhost::dialogs().find(d->GetDlgID()); }
  static XMLItem* Child(XMLItem* parent, int n) {
    XMLItem* c = parent ? parent->GetChildItem() : nullptr;
    while (c && n--) c = c->GetNext();
    return c;
  }
  // An item's row; one out of sight, not made at the open, is made as any
  // reader of it has it made.
  static TCRow* RowOf(const XMLItem* i) {
    if (!i->GetAuxData() && DocList::thisOne) {
      const XMLItem* top = i;
      while (top->GetParentItem()) top = top->GetParentItem();
      for (Doc* d : DocList::thisOne->GetDocList())
        if (d->GetXML() && d->GetXML()->GetTopItem() == top) return d->EnsureItemRow(const_cast<XMLItem*>(i));
    }
    return reinterpret_cast<TCRow*>(i->GetAuxData());
  }
  // An attribute's row, made as any reader of it has it made.
  static TCRow* RowOf(const XMLAttribute* a) {
    if (!a->GetAuxData() && DocList::thisOne)
      for (Doc* d : DocList::thisOne->GetDocList())
        if (XMLItem* owner = d->GetXML() ? OwnerOf(d->GetXML()->GetTopItem(), a) : nullptr) {
          d->EnsureAttributeRows(owner);
          break;
        }
    return reinterpret_cast<TCRow*>(a->GetAuxData());
  }
  static XMLItem* OwnerOf(XMLItem* item, const XMLAttribute* a) {
    for (; item; item = item->GetNext()) {
      if (XMLAttList* l = item->GetAttList())
        for (int32_t k = 0; k < l->CountArrayItems(); ++k)
          if (l->GetAt(k) == a) return item;
      if (XMLItem* found = OwnerOf(item->GetChildItem(), a)) return found;
    }
    return nullptr;
  }
  // The middle of a row's name cell, on the screen.
  static Point OnName(Doc* d, TCRow* row) {
    CFDTreeCtrl* t = d->GetTreeControl();
    ad::adfdcore_2084(d->GetDlgID());
    t->Draw();
    t->SetRowDrawRect(row);
    ad::adfdcore_2085(0);
    const Rect* r = row->GetDrawRectptr();
    const Point o = cl::WindowOrigin(d->GetOSDlgID());
    return Point{int16_t(o.v + (r->top + r->bottom) / 2),
                 int16_t(o.h + row->GetColumn(d->GetColumnID(Doc::kColName))->GetPosX() + 4)};
  }
  // A click in the tree list on a row's name with the modifiers (0x1000:
  // the control key, the context menu), as the window's tree reports it.
  static void ClickRow(Doc* d, TCRow* row, int16_t modifiers) {
    vfhost::Dialog& w = WindowOf(d);
    const Point p = OnName(d, row);
    const Point o = cl::WindowOrigin(d->GetOSDlgID());
    const Rect list = w.item(2)->rect;
    tvclickrec click{};
    click.where = Point{int16_t(p.v - o.v - list.top), int16_t(p.h - o.h - list.left)};
    click.line = int32_t(row->GetRowNumber());
    click.modifiers = modifiers;
    vfhost::dialogs().send(w, 2, 2, 23, &click);
  }
  // Opens the workspace file at the host path through the workspace list,
  // as the host's open does.
  static short OpenInList(const std::string& hfs, long flags = 0) {
    uint8_t p[256];
    SetP(p, hfs);
    return DocList::thisOne->ADOpenXmlWorkspace(nullptr, p, flags);
  }
};

// A project with one layout, both current as the user's front document.
inline vfhost::Layout& FrontLayout(vfhost::Project*& project) {
  vfhost::Model& m = vfhost::model();
  project = &m.newProject("P");
  vfhost::Layout& layout = m.newLayout(*project, "L");
  m.makeCurrent(&layout);
  m.currentDocument = layout.number;
  vfhost::menus().currentProject = project->ref;
  return layout;
}

// Big-endian fields of resource bodies, as tests write them.
inline std::string BE16(int v) { return {char(uint16_t(v) >> 8), char(v & 0xFF)}; }
inline uint32_t Code(const char* s) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
inline std::string PStr(const std::string& s) { return char(s.size()) + s; }
inline std::string Roman(std::string_view utf8) {
  std::string out;
  cl::Utf8ToRoman(utf8, out);
  return out;
}

// A command's standard output, and its exit status when asked.
inline std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}
// The same with its errors.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  return Output(command + " 2>&1", status);
}

// The bytes Python's struct.pack gives for a format and its arguments.
inline std::string Pack(const std::string& format, const std::string& args) {
  return Output("/usr/bin/python3 -c \"import struct,sys; sys.stdout.buffer.write(struct.pack('" + format + "'," +
                args + "))\"");
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The plug-in's strings and items as tests compare them: in the system
// encoding, empty for none.
inline std::string Ascii(const U16String* s) {
  std::string out;
  if (!s) return out;
  U16String copy(*s);
  copy.ToEncoding(U16String::kDefault);
  const uint8_t* p = copy.GetStrStart();
  return std::string(reinterpret_cast<const char*>(p), size_t(copy.BytesLen()));
}
inline std::string Content(const XMLItem* i) {
  Handle h = i->GetTagContent();
  return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
}
// The items under `item`, a line each: depth, type, then an element's name
// and attributes in their order or another item's text in brackets.
inline void DumpItems(const XMLItem* item, int depth, std::ostringstream& out) {
  for (const XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    out << depth << ' ' << int(c->GetItemType());
    if (c->GetItemType() == kXMLElement) {
      out << ' ' << Ascii(c->GetTagName());
      if (XMLAttList* l = c->GetAttList())
        for (int32_t k = 0; k < l->CountArrayItems(); ++k) {
          Handle v = l->GetAt(k)->GetValue();
          out << ' ' << Ascii(l->GetAt(k)->GetName()) << '=' << (v ? std::string(*v, size_t(GetHandleSize(v))) : "");
        }
    } else {
      out << " [" << Content(c) << ']';
    }
    out << '\n';
    DumpItems(c, depth + 1, out);
  }
}

}  // namespace xmltest
