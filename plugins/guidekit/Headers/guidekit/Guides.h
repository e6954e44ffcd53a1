// Adding guides in rows and columns over the current page or spread or all
// of them, from the values of the dialog's add tab.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

// The add tab's values as addguides reads them (item numbers of the tab).
struct addinputs {
  int32_t direction = 2;    // list 8: 0 horizontal, 1 vertical, 2 both
  bool usestep = false;     // checkbox 12
  bool usecount = false;    // checkbox 18
  int32_t placement = 2;    // list 27: 0 inset from the edges, 1 positions, 2 whole bounds
  int32_t range = 0;        // list 11
  bool lock = false;        // checkbox 9
  int32_t marginsState = 4; // checkbox 28's control state (4 enabled)
  bool inmargins = false;   // checkbox 28
  Fixed top = 0, bottom = 0, left = 0, right = 0;  // fields 30, 34, 32, 36
  Fixed hstep = 0, vstep = 0;                      // fields 15, 17
  Fixed hcount = 0, vcount = 0;                    // fields 21, 23 (whole numbers)
};

// The bounds guides may take: spreads or pages, the margins applied for
// pages when checkbox 28 is not enabled or is on.
struct guidebounds {
  Fixed height = 0, width = 0;
  Fixed top = 0, left = 0;  // the margin offset
};
guidebounds getmaxvalues(bool spreads, int32_t marginsState, bool inmargins);

// 0 when the guides were added, else the item of 'STR#' 20000 + language
// the alert showed (nothing is added then).
int16_t addguides(const addinputs& in);

// The range list's meaning: spreads rather than pages, all rather than the
// current one.
void rangekinds(int32_t range, bool web, bool* spreads, bool* allr);
// The spread that holds a page: its display label, sequence number and
// adseq2page record.
int16_t spreadofpage(int16_t page);

// Records the guides as they are before a tab changes them.
void guideschanged(int16_t allpages, int16_t fromtab);

// The guides as they were before the dialog changed any: one per open guide
// manager dialog, held as its user data. Each array holds one adguide 3894
// list per page and per spread (one entry each until the first action over
// all pages or spreads).
struct guidelist {
  int16_t allpages = 0;
  int16_t changed = 0;
  Handle pagelists = nullptr;    // of Handle
  Handle spreadlists = nullptr;  // of Handle
};

// The record the create message hangs on the current dialog (adfdcore 2104)
// with the current page's and spread's lists; null without memory.
guidelist* newguidelist();
// Copies the dialog's record to *gl (set 0) or *gl to the dialog's (set 1);
// a tab (fromtab 1) reaches it through its parent dialog. False when there
// is no record.
bool getorsetorigguides(int16_t set, int16_t fromtab, guidelist* gl);
void disposeoldguides(int16_t fromtab);
void resetoldguides();

// The remove and lock groups' lists.
struct rangeinputs {
  int32_t range = 0;      // list 8 or 17
  int32_t direction = 2;  // list 10 or 19: 0 horizontal, 1 vertical, 2 both
  int32_t which = 2;      // list 12: 0 locked, 1 unlocked, 2 all
};
void removeguides(const rangeinputs& in);
void lockguides(int16_t item, const rangeinputs& in);  // item 20 locks, 21 unlocks
