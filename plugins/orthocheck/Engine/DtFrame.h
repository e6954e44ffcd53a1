// The per-language state of the spelling engine's sources, parked in a
// loaded entry while another language is current. Each source swaps its own
// variables with a parked copy: swapping an empty copy in leaves the source
// as a fresh module has it, ready to load a language.
#pragma once

namespace dict::frame {

struct LookupState;
struct DefsState;
struct CheckState;

LookupState* NewLookup();
void FreeLookup(LookupState*);
void Swap(LookupState*);
DefsState* NewDefs();
void FreeDefs(DefsState*);
void Swap(DefsState*);
CheckState* NewCheck();
void FreeCheck(CheckState*);
void Swap(CheckState*);

// Loading steps of the frame (the current sources' variables are filled).
bool LoadCuts();
void LoadExceptions();
// Closes the current language's dictionary and exception text files.
void CloseLookup();
void CloseExceptions();
int ExceptionCount();

}  // namespace dict::frame
