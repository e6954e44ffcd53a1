// A plug-in of the tests' own that uses the XML plug-in as any other
// plug-in would: it finds the published group by the XML plug-in's id,
// registers handlers through the factory and records what they see. The
// tests drive it with ADCB_HANDLECOMMAND and a ClientCommand record.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ClientCommands.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"

namespace {

constexpr uint32_t kId = FourCC("XMLC");
constexpr uint32_t kXml = FourCC("VkT\0");

// Looked up in Setup and set back to null in Deactivate; while it is null, commands that need the
// XML plug-in answer -1. Word 0 is the factory, words 1 to 4 are called as functions in
// CallbackCommand.
ADWord** gGroup = nullptr;
int32_t gXmlCode = 0;
std::string gLog;

// What the tests ask of each handler the client registered; kept apart
// from the record, which the XML plug-in deletes on removal.
struct HandlerState {
  bool deleted = false;
  int32_t calls = 0;
};
// Indexed by handler id. Entries are never removed, so a test can still ask for a handler's call
// count after its Recorder is gone.
std::vector<HandlerState> gStates;

// Reads a counted string: s[0] holds the number of 16-bit units and the text starts at s[1]. A
// unit from 0x80 up becomes '?', so {3, 'a', 0xE9, 'b'} gives "a?b".
std::string Narrow(const uint16_t* s) {
  std::string out;
  if (!s) return "(null)";
  for (uint16_t i = 1; i <= s[0]; ++i) out += s[i] < 0x80 ? char(s[i]) : '?';
  return out;
}

std::string NameOf(korlanAD::XmlWorkspace* ws) {
  if (!ws) return "(none)";
  unsigned char name[256] = {0};
  ws->GetName(name);
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

std::string NameOf(korlanAD::XmlItem* item) { return item ? Narrow(item->GetName()) : "(none)"; }

// One registered handler, set up by the arguments of kRegister. A callback builds one log line
// from its parameter object, does what the bits of mBehaviour ask and returns the same fixed
// answer whatever the code. Its destructor marks the state as deleted, so Deactivate does not
// delete it again.
class Recorder final : public korlanAD::AdCall {
 public:
  // Everything is copied out of the command, the input bytes included, because callbacks may come
  // after the test's record is gone. A null input becomes an empty text.
  Recorder(const ClientCommand& c, int32_t id)
      : AdCall(int32_t(c.args[0]), korlanAD::cbcode_t(c.args[1]), int16_t(c.args[2])),
        mId(id),
        mAnswer(int32_t(c.args[3])),
        mBehaviour(c.args[4]),
        mOptions(c.args[5]),
        mError(int32_t(c.args[6])),
        mInput(c.input ? std::string(static_cast<const char*>(c.input), size_t(c.inputSize)) : std::string()) {}
  ~Recorder() override { gStates[size_t(mId)].deleted = true; }

  int32_t HandleCallback(korlanAD::_CbParam& param) override {
    // Counted first, so a call that ends in kThrow counts too.
    ++gStates[size_t(mId)].calls;
    const int code = param.GetCbCode();
    std::string line = "h" + std::to_string(mId) + " cb " + std::to_string(code);
    // The code alone tells which parameter class arrived, so each static_cast must stay with the
    // codes of its class; a code under the wrong case would have its object read as another type.
    // Codes not listed, such as 4, are logged without details.
    switch (code) {
      case 0: case 1: case 2: case 3: {
        auto& p = static_cast<korlanAD::XwsFileParam&>(param);
        line += " reason " + std::to_string(p.GetReason()) + " ws " + NameOf(p.GetXmlWorkspace());
        if ((mBehaviour & client::kUiCall) && p.GetXmlWorkspace())
          line += " shown " + std::to_string(p.GetXmlWorkspace()->ShowDynamicContent(nullptr));
        break;
      }
      case 7: case 8: case 9: AssistTag(static_cast<korlanAD::XwsAssistTagParam&>(param), line); break;
      case 10: case 11:
        line += " item " + NameOf(static_cast<korlanAD::XmlExportTagParam&>(param).GetXmlItem());
        break;
      case 12: case 13: case 14: case 15: {
        auto& p = static_cast<korlanAD::XmlExportParam&>(param);
        line += " target " + std::to_string(p.GetTarget()) + " enc " + std::to_string(p.GetDestEncoding()) + " ws " +
                NameOf(p.GetXmlWorkspace());
        if (mBehaviour & client::kWriteInput)
          line += " wrote " + std::to_string(p.WriteBuffer(mInput.data(), int32_t(mInput.size())));
        break;
      }
      case 16: case 17:
        line += " ws " + NameOf(static_cast<korlanAD::ChangeXmlWorkspaceParam&>(param).GetXmlWorkspace());
        break;
      case 18: {
        auto& p = static_cast<korlanAD::ConvertContentToXMLParam&>(param);
        char** h = p.GetContentHandle();
        line += " font " + std::to_string(p.GetFontID()) + " text " +
                (h && *h ? std::string(*h, size_t(GetHandleSize(h))) : std::string("(none)"));
        if (mBehaviour & client::kKeepEncoding) p.SetConvertEncoding(0);
        if (mBehaviour & client::kSetHandled) p.SetHandled();
        break;
      }
      case 19: ToolBar(static_cast<korlanAD::ToolBarParam&>(param), line); break;
      case 20: ContextMenu(static_cast<korlanAD::ContextMenuParam&>(param), line); break;
      default: break;
    }
    // Comes after the switch, which still reads the parameter's workspace. mClosed limits it to
    // one close for each handler.
    if ((mBehaviour & (client::kCloseOwn | client::kCloseParam)) && !mClosed) Close(param, line);
    // Ends in "res 1" when the client's own resource file, noted in Activate, is the current one
    // during the callback.
    client::Note(line + " res " + std::to_string(CurResFile() == myadresfnum));
    if (mBehaviour & client::kThrow) throw 1;
    return mAnswer;
  }

 private:
  // Null for codes that have no workspace to close. Toolbar and context menu calls count from
  // operation 2 on, so code 20 with operation 0 gives null and the close waits for a later
  // callback.
  static korlanAD::XmlWorkspace* WorkspaceOf(korlanAD::_CbParam& param) {
    switch (param.GetCbCode()) {
      case 0: case 1: case 2: case 3: return static_cast<korlanAD::XwsFileParam&>(param).GetXmlWorkspace();
      case 7: case 8: case 9: return static_cast<korlanAD::XwsAssistTagParam&>(param).GetXmlWorkspace();
      case 12: case 13: case 14: case 15: return static_cast<korlanAD::XmlExportParam&>(param).GetXmlWorkspace();
      case 16: case 17: return static_cast<korlanAD::ChangeXmlWorkspaceParam&>(param).GetXmlWorkspace();
      case 19: {
        auto& p = static_cast<korlanAD::ToolBarParam&>(param);
        return p.GetOpCode() >= 2 ? p.GetXmlWorkspace() : nullptr;
      }
      case 20: {
        auto& p = static_cast<korlanAD::ContextMenuParam&>(param);
        return p.GetOpCode() >= 2 ? p.GetXmlWorkspace() : nullptr;
      }
      default: return nullptr;
    }
  }
  // kCloseOwn wins when both close bits are set. Logs the answer and whether the pointer was still
  // set afterwards.
  void Close(korlanAD::_CbParam& param, std::string& line) {
    korlanAD::XmlWorkspace* own = WorkspaceOf(param);
    korlanAD::KorlanADFactory* f = client::Factory();
    if (!own || !f) return;
    // Set only once there is something to close, and before the call, so a callback that closing
    // might bring to this handler does not close again.
    mClosed = true;
    korlanAD::XmlWorkspace* ws = (mBehaviour & client::kCloseOwn) ? own->Duplicate() : own;
    const int r = f->CloseXmlWorkspace(&ws, 1);
    line += " closed " + std::to_string(r) + " held " + std::to_string(ws != nullptr);
    // Only a duplicate is the client's to release. If the close has nulled ws, Dispose gets null;
    // with kCloseParam and ws unchanged, the parameter's object is left alone.
    if (ws != own) f->Dispose(ws);
  }
  // Serves codes 7 to 9. The values are logged before any is changed, so the line shows what the
  // XML plug-in passed in.
  void AssistTag(korlanAD::XwsAssistTagParam& p, std::string& line) {
    line += " src " + std::to_string(p.GetSrcContType()) + " inserted " + std::to_string(p.GetTagsInserted()) +
            " err " + std::to_string(p.GetCbErr()) + " options";
    unsigned char* options[6] = {&p.mAskInsertPos, &p.mAskMultPath, &p.mAskOnRuleConflict,
                                 &p.mNeverAsk,     &p.mAppendToLast, &p.mCut};
    for (unsigned char* o : options) line += " " + std::to_string(*o);
    line += " ws " + NameOf(p.GetXmlWorkspace());
    if (p.GetCbCode() == 7 && (mBehaviour & client::kStop)) p.mStop = 1;
    // All six are written, so clear bits switch options off: mOptions 5 sets mAskInsertPos and
    // mAskOnRuleConflict to 1 and the other four to 0.
    if (p.GetCbCode() == 8 && (mBehaviour & client::kSetOptions))
      for (int i = 0; i < 6; ++i) *options[i] = (mOptions >> i) & 1;
    if (p.GetCbCode() == 9 && (mBehaviour & client::kNoAlert)) {
      p.SetDisplayCompleteAlert(0);
      p.SetCbErr(mError);
    }
  }
  void ToolBar(korlanAD::ToolBarParam& p, std::string& line) {
    line += " op " + std::to_string(p.GetOpCode()) + " item " + std::to_string(p.GetItemId());
    if (mBehaviour & client::kNewTool) {
      const int32_t a = p.New();
      const int32_t b = p.New();
      line += " new " + std::to_string(a) + " " + std::to_string(b) + " tip " +
              std::to_string(p.SetToolTip(a, nullptr));
    }
    if (mBehaviour & client::kSetHandled) p.SetHandled();
    line += " ws " + NameOf(p.GetXmlWorkspace());
  }
  void ContextMenu(korlanAD::ContextMenuParam& p, std::string& line) {
    line += " op " + std::to_string(p.GetOpCode()) + " menu " + std::to_string(p.GetSelectMenuId()) + " row " +
            std::to_string(p.GetSelectRow()) + " item " + NameOf(p.GetXmlItem());
    if (p.GetOpCode() == 0 && (mBehaviour & (client::kAddMenuItem | client::kAddMenuItemTop))) {
      if (korlanAD::ContextMenu* menu = p.GetMainContextMenu()) {
        // The literal is split because a hex escape takes every hex digit that follows: in
        // \x06Client the C would join in and give 0x6C instead of the length 6.
        unsigned char text[] = "\x06" "Client";
        // The top position wins when both bits are set. Otherwise the row is one past the count,
        // so a menu of 3 rows gets row 4.
        const int16_t at = (mBehaviour & client::kAddMenuItemTop) ? int16_t(-2) : int16_t(menu->GetRowCount() + 1);
        line += " added " + std::to_string(menu->InsertMenuItem(text, at));
      }
    }
    if (mBehaviour & client::kSetHandled) p.SetHandled();
  }

  int32_t mId;
  int32_t mAnswer;
  int64_t mBehaviour;
  int64_t mOptions;
  int32_t mError;
  std::string mInput;
  bool mClosed = false;
};

// In order of registration. A pointer stays listed after the XML plug-in has deleted its object,
// so HandlerState::deleted must be looked at before deleting one.
std::vector<Recorder*> gRecorders;

int32_t FactoryCommand(korlanAD::KorlanADFactory& f, ClientCommand& c);

// Takes the commands below 100. An answer of -1 means the group or factory is missing, an id is
// out of range or a step failed; the log and handler-state commands work without the XML plug-in.
int32_t CallbackCommand(ClientCommand& c) {
  korlanAD::KorlanADFactory* f = client::Factory();
  switch (c.command) {
    case client::kVersion:
      c.values[0] = gGroup != nullptr;
      if (!gGroup) return -1;
      c.values[1] = reinterpret_cast<uint32_t (*)()>((*gGroup)[1])();
      c.values[2] = reinterpret_cast<int32_t (*)()>((*gGroup)[2])();
      c.values[3] = int64_t((*gGroup)[0]);
      return 0;
    case client::kRegister: {
      if (!f) return -1;
      const int32_t id = int32_t(gStates.size());
      // The state must exist before the handler is registered, since its callbacks and its
      // destructor index gStates by id.
      gStates.emplace_back();
      auto* r = new Recorder(c, id);
      gRecorders.push_back(r);
      f->RegisterAdCall(r);
      c.values[0] = id;
      return 0;
    }
    case client::kUnregister:
      if (!f || c.args[0] < 0 || size_t(c.args[0]) >= gRecorders.size()) return -1;
      f->UnregisterAdCall(gRecorders[size_t(c.args[0])]);
      return 0;
    case client::kUnregisterAll:
      if (!f) return -1;
      f->UnregisterAllAdCall(int32_t(c.args[0]));
      return 0;
    case client::kReadLog: client::Output(c, gLog); return 0;
    case client::kClearLog: gLog.clear(); return 0;
    case client::kHandlerState:
      if (c.args[0] < 0 || size_t(c.args[0]) >= gStates.size()) return -1;
      c.values[0] = gStates[size_t(c.args[0])].deleted;
      c.values[1] = gStates[size_t(c.args[0])].calls;
      return 0;
    case client::kGetResource: {
      if (!gGroup) return -1;
      // A non-null pattern, so a 0 in values[0] proves that the call itself wrote null.
      char** h = reinterpret_cast<char**>(0x1);
      auto get = reinterpret_cast<void (*)(uint32_t, int16_t, char***)>((*gGroup)[3]);
      if (c.args[2]) {  // no place for the answer
        get(uint32_t(c.args[0]), int16_t(c.args[1]), nullptr);
        return 0;
      }
      get(uint32_t(c.args[0]), int16_t(c.args[1]), &h);
      c.values[0] = h != nullptr;
      if (!h) return 0;
      c.values[1] = GetHandleSize(h);
      client::Output(c, std::string(*h, size_t(GetHandleSize(h))));
      DisposeHandle(h);
      return 0;
    }
    case client::kSetResource: {
      if (!gGroup) return -1;
      Handle h = nullptr;
      if (PtrToHand(c.input, &h, Size(c.inputSize)) != noErr) return -1;
      return reinterpret_cast<int32_t (*)(uint32_t, int16_t, char**)>((*gGroup)[4])(uint32_t(c.args[0]),
                                                                                  int16_t(c.args[1]), h);
    }
    case client::kLanguage:
      if (!f) return -1;
      c.values[0] = f->GetLanguageId();
      return 0;
    default: return f ? FactoryCommand(*f, c) : -1;
  }
}

int32_t FactoryCommand(korlanAD::KorlanADFactory& f, ClientCommand& c) {
  // Reports a workspace and gives it back. The name is read before Dispose; a null workspace sets
  // values[0] to 0 and leaves the output as it was.
  auto answer = [&](korlanAD::XmlWorkspace* ws) {
    c.values[0] = ws != nullptr;
    if (ws) client::Output(c, NameOf(ws));
    f.Dispose(ws);
    return 0;
  };
  switch (c.command) {
    case client::kWorkspaceCount:
      c.values[0] = f.GetXmlWorkspaceCount();
      c.values[1] = f.CurrentXmlWorkspace();
      return 0;
    case client::kWorkspaceAt: return answer(f.CreateXmlWorkspaceAt(int32_t(c.args[0]), (unsigned char)(c.args[1])));
    case client::kWorkspaceByUuid: {
      // The first byte is the length and the rest starts as zeros. Input of 10 bytes gives length
      // 36, 10 characters and 26 zero bytes; longer input is cut at 36, so the copy stays within
      // the array.
      unsigned char text[37] = {36};
      std::memcpy(text + 1, c.input, std::min<size_t>(36, size_t(c.inputSize)));
      return answer(f.CreateXmlWorkspace(&text));
    }
    case client::kCloseCurrent: {
      korlanAD::XmlWorkspace* ws = f.CreateCurrentXmlWorkspace();
      if (!ws) return -1;
      const int32_t r = f.CloseXmlWorkspace(&ws, int32_t(c.args[0]));
      c.values[0] = ws != nullptr;
      f.Dispose(ws);
      return r;
    }
    case client::kDisposeNulls:
      // The casts choose the overload; a bare nullptr would be ambiguous between them.
      f.Dispose(static_cast<korlanAD::XmlWorkspace*>(nullptr));
      f.Dispose(static_cast<korlanAD::DynamicContent*>(nullptr));
      f.Dispose(static_cast<korlanAD::XmlParser*>(nullptr));
      f.Dispose(static_cast<korlanAD::XmlTree*>(nullptr));
      f.Dispose(static_cast<korlanAD::XmlItem*>(nullptr));
      f.Dispose(static_cast<korlanAD::XmlItemAttributeList*>(nullptr));
      f.Dispose(static_cast<korlanAD::XmlItemAttribute*>(nullptr));
      f.Dispose(static_cast<korlanAD::XternalRef*>(nullptr));
      f.Dispose(static_cast<korlanAD::VUUID*>(nullptr));
      f.Dispose(static_cast<korlanAD::ContextMenu*>(nullptr));
      return 0;
    default: return client::kUnknownCommand;
  }
}

// Sorts by number: 99 goes to CallbackCommand, 100 to WorkspaceCommand, 200 to ParserCommand, and
// 300 is unknown. The return value is 0 in each case; how the command itself went is in c->result.
int32_t Command(ClientCommand* c) {
  if (c->command < 100)
    c->result = CallbackCommand(*c);
  else if (c->command < 200)
    c->result = WorkspaceCommand(*c);
  else if (c->command < 300)
    c->result = ParserCommand(*c);
  else
    c->result = client::kUnknownCommand;
  return 0;
}

int32_t Available(advoidrec*) {
  client::Note("notice available");
  return 0;
}
int32_t Going(advoidrec*) {
  client::Note("notice going");
  return 0;
}

// Records still listed when the XML plug-in is taken down are left to
// their owner.
int32_t Deactivate(advoidrec*) {
  for (size_t i = 0; i < gRecorders.size(); ++i)
    if (!gStates[i].deleted) delete gRecorders[i];
  gRecorders.clear();
  // The group goes with the XML plug-in.
  gGroup = nullptr;
  return 0;
}

int32_t Setup(adsetuprec* record) {
  if (initsetuprecord(record, 5, ad::kRevision, AD_SETUP_VERSION) || ad::FillGroups()) return ADERR_FAIL;
  int32_t group = 0;
  gGroup = nullptr;
  // If either lookup fails the group stays null, yet the client still starts and its commands
  // report the absence with -1.
  if (record->getPluginBaseGroup(kXml, &group) != 0 || record->getFunctionGroup(uint32_t(group), &gGroup, nullptr, 0))
    gGroup = nullptr;
  record->registerCallback(ADCB_HANDLECOMMAND, ad::Callback<Command>(), AD_MODE_ACTIVE, 200, nullptr);
  record->registerCallback(ADCB_DEACTIVATE, ad::Callback<Deactivate>(), AD_MODE_ACTIVE, 200, nullptr);
  if (record->getPluginBaseCode(kXml, &gXmlCode) == 0) {
    record->registerCallback(gXmlCode, ad::Callback<Available>(), AD_MODE_ACTIVE, 200, nullptr);
    record->registerCallback(gXmlCode + 1, ad::Callback<Going>(), AD_MODE_ACTIVE, 200, nullptr);
  }
  return 0;
}

int32_t Activate(adactivaterec* a) {
  gLog.clear();  // the module may stay loaded from an earlier start
  // Only the low byte of the answer counts, so 0x100 would be a refusal.
  if (!(a->accept(kId, 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  myadresfnum = *a->resFileRef;
  return 0;
}

}  // namespace

namespace client {

// Reads word 0 on every call instead of keeping a copy, so it turns null as soon as Deactivate
// clears the group.
korlanAD::KorlanADFactory* Factory() {
  return gGroup ? reinterpret_cast<korlanAD::KorlanADFactory*>((*gGroup)[0]) : nullptr;
}

void Note(const std::string& line) { gLog += line + "\n"; }

// For a text of 10 bytes and a capacity of 4, outputSize is 10 and 4 bytes are copied. No
// terminating zero is added, and without a buffer the size is still reported.
void Output(ClientCommand& c, const std::string& text) {
  c.outputSize = int64_t(text.size());
  if (c.output && c.outputCapacity > 0) {
    const size_t n = std::min(text.size(), size_t(c.outputCapacity));
    std::memcpy(c.output, text.data(), n);
  }
}

}  // namespace client

__attribute__((weak)) int32_t WorkspaceCommand(ClientCommand&) { return client::kUnknownCommand; }
__attribute__((weak)) int32_t ParserCommand(ClientCommand&) { return client::kUnknownCommand; }

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
