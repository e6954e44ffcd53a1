// The export command's checks and the callbacks that keep a layout's export
// settings consistent.
#pragma once

#include <cstdint>
#include <string>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Layout.h"

// Page-size limits of an exported page, in both directions.
inline constexpr Fixed kMinPageDim = 0x00480000;  // 72 points
inline constexpr Fixed kMaxPageDim = 0x0CA80000;  // 3240 points

// Item `item` of the message list, " [number]" added when number is not 0,
// in the plug-in's alert.
void displayerror(int16_t item, int16_t number);
// True within the limits; otherwise the page-size error on the dialog item
// (outside a dialog the alert with the limit and the size) and false.
bool validatepagedim(Fixed height, Fixed width, int16_t item);
// The generic printer description's name of another language becomes the
// current language's; false when nothing changed.
bool GetLocalizedPPDName(int16_t language, unsigned char* name);
// The proposed file name by naming mode (0 layout_document, 1
// document_layout, 2 layout, 3 document) with the suffix, within 255 bytes;
// a layout name's ".vfd" or ".VFD" is dropped.
std::string ProposedExportName(const std::string& document, const std::string& layout, int naming,
                               const std::string& suffix);

struct fdwapparamrec;
struct adgenericaddtabrec;
struct adhandlecommandrec;
// The export command (618) for the export item alone.
int32_t domenuitem_cb(adhandlecommandrec* record);
// Adds the PDF pane to a save-file dialog (private code base+7).
int32_t addsavepdftab_cb(adgenericaddtabrec* record);
// The PDF pane's procedure (private code base+6).
int32_t savepdfwap(fdwapparamrec* record);
// The pane into the settings and the page list; true keeps the dialog open.
bool PrepareExportPDF(bool closing, void* pane);

int32_t ReEnableWarningsCB(advoidrec* record);
int32_t LayoutSavePrepCB(adlayoutsaveprerec* record);
// When a layout opens (46): its settings in native order, and old
// list-entry end markers made hidden 'VPF!' markers; the current box is
// current again after.
int32_t open_cb(void* record);
// The numbers of a PDF picture's content slug that arrived in the other
// byte order ('VPDC', 'VPDM', 'VPDP', 'VPSP'), within the record's size.
int32_t SlugByteSwapCB(adslugbyteswaprec* record);
