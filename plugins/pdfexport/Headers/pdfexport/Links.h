// Navigation from tagged material: list entries become bookmarks (and
// links to their page), hyperlinks and anchors link annotations and named
// destinations. The outline is collected in gBookMarkListP during the job
// and written at its last exported page.
#pragma once

#include <cstdint>

#include "pdfexport/DocSettings.h"
#include "pdfexport/PostSend.h"

// True when the export uses the list: every list when the count at 650 is
// 0, else the named ones.
bool uselistname(const unsigned char* name, const PDFSettingsRec* settings);
// The border, colour and highlight entries of a link.
void SetHyperlinkFrameAttributes(const PDFSettingsRec* settings);
// A list entry's title from its copied text (length-prefixed, at most 255)
// by its format (0 text only, 1 text then page, 2 page then text) and its
// page name; cut to 28 characters and "..." when it has 32 or more.
// `title` holds 32 bytes, zero-terminated.
void BookmarkTitle(const unsigned char* text, uint8_t format, const unsigned char* pageName, unsigned char* title);
// Adds an entry of a used list to gBookMarkListP (the list's level -1 root
// made or extended as needed); false when an element cannot be had.
// `rootPage` is the page a new list root leads to.
bool AddBookmark(const unsigned char* listName, signed char level, const unsigned char* title, int16_t page,
                 int16_t rootPage);
// Frees a tree (children and later siblings too).
void FreeBookmarks(_bookmarkelem* e);

struct adhiddendrawrec;
struct hyperlinkrec;
// The destination entries of a link to the record's anchor, page or address.
void SendLinkTarget(const hyperlinkrec& rec);
// 184 and 185 during an export job: list entries (between their 'VPFA' and
// 'VPF!' markers) become bookmarks of the lists the export uses and links
// to their pages, index entries links to theirs; the hyperlinks plug-in's
// anchors ('HYPc') become named destinations and its hyperlinks (between
// 'HYPB' and 'HYP"') link annotations.
int32_t hiddentext_cb(adhiddendrawrec* r);

struct addrawboxrec;
// 97 once a box is drawn during an export job: the hyperlinks plug-in's
// anchor of a whole box as a named destination at its top left, its link
// as an annotation over the box's bounds.
int32_t drawbox_cb(addrawboxrec* r);
