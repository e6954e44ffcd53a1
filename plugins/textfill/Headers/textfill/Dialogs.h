// The dialogs' state and helpers: the preferences tab, the word-set list
// dialog and the word-set editor (one of each at a time).
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "textfill/Textfill.h"

extern jabberprefs tempprefs;  // the tab's working copy
extern Boolean dirty;          // the tab's, or the editor's since opening
extern int32_t setRow, styleRow;
extern int32_t buttonclick;  // 1 new, 2 edit, 3 duplicate: what opened the editor
extern int32_t edit1xdid;    // the list dialog's id
extern Str255 gEditName;     // the set the editor opens on (edit, duplicate)
extern Handle languagehnd;   // the editor's block (its own copy)
extern Boolean fromres, frompermres, namechanged, localdirty;
extern Str255 origsetname;
extern int16_t oldselected;  // the class shown, 0 to 7

void UpdateButtonsState();
void setupwordlist(int32_t list, Handle block, int16_t wordClass);
// The class record replaced by the list's rows; a memory error or 0.
OSErr readwordlist(int32_t list, Handle block, int16_t wordClass);
void MakeNewSetName(unsigned char* name);
void StripWhiteSpace(unsigned char* name);
int16_t VerticalScrollWidth(int16_t kind);
// A list's column: its width less a vertical scroll bar's.
void ColumnWidth(int32_t list);
void drawhelptext(int32_t item, int16_t wordClass);
