// What the command dispatcher of the client plug-in offers the command
// families and hands on to them. Each family is a function the dispatcher
// calls for its range; Client.cpp holds weak stand-ins that answer "unknown
// command", so a family's file only needs adding to the client's sources.
#pragma once

#include <string>

#include "ClientRecord.h"
#include "korlanAD/korlanAD.h"

namespace client {

// The XML plug-in's factory (word 0 of its published group), null until found.
korlanAD::KorlanADFactory* Factory();
// A line of what the client saw, for kReadLog.
void Note(const std::string& line);
// Copies a text into the command's output (truncated to its capacity;
// outputSize holds the full size).
void Output(ClientCommand& c, const std::string& text);

}  // namespace client

// Commands 100-199: workspaces, trees, items, links, references, menus.
int32_t WorkspaceCommand(ClientCommand& c);
// Commands 200-299: the parser service.
int32_t ParserCommand(ClientCommand& c);
