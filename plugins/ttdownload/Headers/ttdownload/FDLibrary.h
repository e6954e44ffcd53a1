// The binding of the font-conversion library VarloTT, loaded by path beside
// the application bundle at setup and bound by name.
#pragma once

#include <cstdint>

#include "carbonlite/Fonts.h"

struct mach_header;

// (font file path, font, PostScript name, encoding ID, platform ID, code
// table of 257 entries, out text): 0 for success.
using VarloTTMainProc = int32_t (*)(const char* path, FMFont font, const char* psName, int16_t encodingID,
                                    int16_t platformID, char** codeTable, char** text);
using FreeDllFuncProc = void (*)(char* text);

extern const mach_header* sLibHinst;
extern void* gModuleName;
extern VarloTTMainProc VarloTTMain;
extern FreeDllFuncProc FreeDllFuncPtr;

bool LoadFDLibrary();
// Binds both functions; a missing one stays null.
void BindFDLibrary();
bool UnloadFDLibrary();
