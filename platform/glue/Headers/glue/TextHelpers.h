// The host text and style helpers of the four text filters. Each filter
// links its own copy; they keep no state and reach the host's tables afresh
// on every call, in a fixed order of host calls.
//
// Style numbers passed to and from the style helpers are the host's 0-based
// positions; the filters keep 1-based numbers (0 none) and subtract 1 before
// calling. getparafmt answers the text group's 1-based number.
//
// "The current document": doc 507 into a number preset to -1, then doc 4677
// of that number. Where a helper takes "the document or none", a negative
// number skips 4677 and the style group is asked with a null document.
// "The current text box": box 217 into a box preset to 0, info 957 on it,
// and, when its low byte says text, get/set-text 849 for its story.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Text.h"

// The number of paragraph or character style sheets of the current document
// (0 when the host answers none).
int16_t countstyles(Boolean para);
// Whether style sheet `index` exists; when it does and `record` is not null,
// the whole parastylerec or txtstylerec is copied into it. A paragraph
// record's tabs handle is then the caller's to release.
Boolean getstylebyindex2(int16_t index, void* record, Boolean para);
// A style sheet by its length-prefixed name: found, its record when `record`
// is not null (a paragraph record's tabs handle the caller's) and its
// 0-based index.
Boolean getstylebyname2(const uint8_t* name, void* record, int16_t* index, Boolean para);
// The attributes at the story's selection and its paragraph style number
// (1-based, 0 none); 0 without calling the host for a null story.
int32_t getparafmt(Handle story, txtattrib* text, paraattrib* para);
// Tab specification `number` of the current document: 0 with `*spec` filled
// (its tabs handle the caller's to release), else an operating-system error.
int16_t gettabspec(int16_t number, tabspec* spec);
// All text attributes of the current text box's selection: the host's
// answer, or 0 when there is no current text box.
int32_t fegetallattribs();
// Inserts characters into the current text box's story: the host's answer,
// or 12 when there is no current text box.
int32_t feputchars(int32_t offset, int32_t count, const void* characters);
// Exports the selection (scope 1) or the story (2) of the current box
// through the export format whose number the handle's first int16 holds;
// an operating-system error, 0 when written.
int16_t savetextpict(Handle format, int16_t scope);
// The current document's view scale (1.0 = 100 %); an operating-system
// error.
int32_t adget_docscale(Fixed* scale);
// The current document's array of tabspec records by tabindex; the array
// and its tabs handles stay the host's. An operating-system error.
int32_t adget_tabspechndl(Handle* specs);
// Converts a rectangle (top, left, bottom, right, Fixed) from spread to page
// coordinates in place; the host's answer.
int32_t sprdfrect2page(Fixed* rect);
// Recalculates the current document's layout; the host's answer.
int32_t recalcdoc(int16_t mode);
