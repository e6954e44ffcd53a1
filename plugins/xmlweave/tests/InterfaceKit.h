// Tests of the interface for other plug-ins: the XML plug-in's core linked
// into the test (as ShellKit.h has it) and the client plug-in loaded beside
// it as a module, driven by ClientCommand records sent to it alone.
#pragma once

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "ClientRecord.h"
#include "ShellKit.h"
#include "carbonlite/Files.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/ClientXmlItems.h"
#include "xmlweave/ClientXmlWorkspace.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/TCRow.h"
#include "carbonlite/Menus.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace xmltest {

// The client's side of a fixture of the XML plug-in's tests (the plug-in
// already started by the fixture).
template <class Base>
class ClientDriver : public Base {
 protected:
  void LoadClient() { ASSERT_TRUE(vfhost::host().load("xmlclient").setUp()); }
  // Sends the command to the client alone; the record holds the answers.
  ClientCommand Send(int32_t command, std::initializer_list<int64_t> args = {}, const std::string& input = {}) {
    ClientCommand c{};
    c.command = command;
    int i = 0;
    for (int64_t a : args) c.args[i++] = a;
    input_ = input;
    c.input = input_.data();
    c.inputSize = int64_t(input_.size());
    output_.assign(1 << 20, '\0');
    c.output = output_.data();
    c.outputCapacity = int64_t(output_.size());
    vfhost::host().fire(ADCB_HANDLECOMMAND, &c, vfhost::Fire::All, vfhost::host().plugin("xmlclient"));
    return c;
  }
  // The text a command handed back.
  std::string Text(const ClientCommand& c) const {
    return std::string(output_.data(), size_t(std::min<int64_t>(c.outputSize, int64_t(output_.size()))));
  }
  std::string ClientLog() { return Text(Send(client::kReadLog)); }
  // A handler of the client's: (receiver, code, priority, answer, behaviour,
  // option bits, error); its id.
  int64_t Register(int32_t receiver, int32_t code, int16_t priority, int32_t answer = 0, int64_t behaviour = 0,
                   int64_t options = 0, int32_t error = 0, const std::string& input = {}) {
    return Send(client::kRegister, {receiver, code, priority, answer, behaviour, options, error}, input).values[0];
  }

 private:
  std::string input_;
  std::string output_;
};

class InterfaceTest : public ClientDriver<DocumentsTest> {
 protected:
  // The XML plug-in first (its add-hooks publishes the group), then the
  // client, whose setup looks the group up.
  void StartWithClient(vfhost::LoadOptions o = {}, Neighbours n = {}) {
    ASSERT_TRUE(Start(o, n).setUp());
    LoadClient();
  }
  static std::string ReadFile(const std::string& path) { return xmltest::ReadFile(path); }
  // Opens a foreign XML file as a workspace with its window shown, as the
  // workspace list does.
  Doc* OpenXml(const std::string& name, const std::string& source) {
    DocRead::sReportErrors = 0;
    return OpenShown(name, source);
  }
};

// One open workspace and its workspace object: the foreign file "w.xml" of
// the fixture's source, opened as the front workspace of a current layout
// project and known to the current project's pool.
class WorkspaceViewTest : public InterfaceTest {
 protected:
  explicit WorkspaceViewTest(const char* source) : source_(source) {}
  void SetUp() override {
    InterfaceTest::SetUp();
    ASSERT_TRUE(Start({}, neighbours_).setUp());
    DocRead::sReportErrors = 0;
    layout_ = &FrontLayout(project_);
    doc_ = Open("w.xml");
    ASSERT_TRUE(doc_);
    ws_ = std::make_unique<ClientXmlWorkspace>(doc_);
  }
  void TearDown() override {
    ws_.reset();
    InterfaceTest::TearDown();
  }
  Doc* Open(const std::string& name) {
    Doc* d = OpenXml(name, source_);
    XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
    EXPECT_NE(pool, nullptr);
    if (pool) pool->RegisterExternal(*d->GetXRefPool()->GetSelf(), index_);
    return d;
  }
  XMLItem* Book() { return doc_->GetXML()->GetXMLRoot(); }
  static XMLItem* Of(korlanAD::XmlItem* i) { return i ? static_cast<ClientXmlItem*>(i)->GetXMLItem() : nullptr; }

  Neighbours neighbours_;
  vfhost::Project* project_ = nullptr;
  vfhost::Layout* layout_ = nullptr;
  Doc* doc_ = nullptr;
  long index_ = -1;
  std::unique_ptr<ClientXmlWorkspace> ws_;

 private:
  const char* source_;
};

}  // namespace xmltest
