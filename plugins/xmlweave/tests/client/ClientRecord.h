// The record the tests send the client plug-in with ADCB_HANDLECOMMAND, and
// the command numbers: 0-99 callbacks and the group, 100-199 workspaces and
// their objects, 200-299 the parser service.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"

struct ClientCommand {
  ADCallbackHeader header;
  int32_t command;     // in
  int32_t result;      // out: the command's answer; kUnknownCommand when none took it
  int64_t args[8];     // in: numbers, or addresses the test owns
  int64_t values[16];  // out
  const void* input;   // in: bytes a command reads (a document, a text to write)
  int64_t inputSize;
  char* output;        // in: a buffer of the test's for texts the client hands back
  int64_t outputCapacity;
  int64_t outputSize;  // out: the full size of the text, even when it did not fit
};

namespace client {

inline constexpr int32_t kUnknownCommand = -9999;

enum Command : int32_t {
  kVersion = 0,        // values: the group was found, words 1 and 2, the factory's address
  kRegister = 1,       // args: receiver, code, priority, answer, behaviour bits, option bits; values[0]: handler id
  kUnregister = 2,     // args[0]: handler id
  kUnregisterAll = 3,  // args[0]: receiver
  kReadLog = 4,        // output: what the client saw, one line each
  kClearLog = 5,
  kHandlerState = 6,   // args[0]: handler id; values: deleted, calls
  kGetResource = 7,    // args: type, id, 1: a null answer pointer; values: found, size; output: the bytes (the handle is released)
  kSetResource = 8,    // args: type, id; input: the bytes; result: word 4's answer
  kLanguage = 9,       // values[0]: the factory's language id
  kWorkspaceCount = 20,  // values: the count, whether a current workspace exists
  kWorkspaceAt = 21,     // args: index, from the stack; values[0]: found; output: its name
  kWorkspaceByUuid = 22, // input: the 36 characters; values[0]: found; output: its name
  kCloseCurrent = 23,    // args[0]: options; result: the close's answer; values[0]: the object is still held
  kDisposeNulls = 24,    // every Dispose with null
};

// What a registered handler does besides logging (kRegister's args[4]).
enum Behaviour : int64_t {
  kWriteInput = 1,     // codes 12 to 15: WriteBuffer of the command's input
  kStop = 2,           // code 7: set the stop flag
  kSetHandled = 4,     // codes 18 to 20: SetHandled
  kNewTool = 8,        // code 19, operation 0: New, twice
  kNoAlert = 16,       // code 9: SetDisplayCompleteAlert(0); also SetCbErr(args[6])
  kSetOptions = 32,    // code 8: the six option bytes from args[5] (bit i: option i)
  kAddMenuItem = 64,   // code 20, operation 0: an item "Client" at the end of the main menu
  kKeepEncoding = 128, // code 18: SetConvertEncoding(0)
  kCloseOwn = 256,     // once: closes the parameter's workspace, without asking, through a duplicate
  kCloseParam = 512,   // once: the same with the parameter's own object (codes 19, 20: from operation 2 on)
  kAddMenuItemTop = 2048,  // code 20, operation 0: an item "Client" at the top of the main menu
  kThrow = 4096,        // throws after logging (an int)
  kUiCall = 1024,      // codes 0 to 3: ShowDynamicContent(null) of the parameter's workspace
};

}  // namespace client
