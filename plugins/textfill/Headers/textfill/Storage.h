// Word sets in the preferences file and in 'JABR' files: committed 'POSP'
// sets, pending 'POST' copies (an empty one deletes the committed set of
// its name on Save), and the list dialog's list helpers.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

// The block as the pending copy of the name; the resource error.
OSErr addtempresource(Handle block, const unsigned char* name);
bool HasPending();
// Save: every pending copy committed (from the last to the first), the
// chosen set chosen again when it is gone; then as discardpending.
void commitpending();
// Cancel: every pending copy dropped, the preferences file written out.
void discardpending();
// From the list dialog (its list 1): the imported set's row (-1 none), and
// the selected set written to a file (the host's error result).
int32_t importData();
int32_t exportData();
OSErr readint16(int16_t file, int16_t* value);
OSErr myFSWrite(int16_t file, int32_t count, const void* bytes);
// The row the name is inserted at, sorted by the platform's comparison.
int16_t insStringInList(int32_t list, const unsigned char* name);
// -1 when the name is not in the sorted list, else its row + 1.
int32_t findStringInList(int32_t list, const unsigned char* name);
// The alphabetically first committed set becomes the chosen one.
void getdefaultset();
