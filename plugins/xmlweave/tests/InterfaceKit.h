// Tests of the interface for other plug-ins: the XML plug-in's core linked
// into the test (as ShellKit.h has it) and the client plug-in loaded beside
// it as a module, driven by ClientCommand records sent to it alone.
#pragma once

#include <string>

#include "ClientRecord.h"
#include "ShellKit.h"

namespace xmltest {

class InterfaceTest : public ShellTest {
 protected:
  // The XML plug-in first (its add-hooks publishes the group), then the
  // client, whose setup looks the group up.
  void StartWithClient(vfhost::LoadOptions o = {}, Neighbours n = {}) {
    ASSERT_TRUE(Start(o, n).setUp());
    ASSERT_TRUE(load("xmlclient").setUp());
  }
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

}  // namespace xmltest
