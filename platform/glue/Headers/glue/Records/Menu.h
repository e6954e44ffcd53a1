// The menu callbacks' records (codes 7, 8 and 618).
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"

#pragma pack(push, 2)
// Code 7: the host menus plug-ins add items to, by host menu id.
struct adaddmenuitemsrec {
  ADCallbackHeader header;
  // The colour plug-in reads the Utilities menu at byte 8 and the Window
  // menu at byte 76; the host fills both with the ones at 60 and beyond.
  int32_t utilitiesmenuid;
  uint8_t host12[4];
  int32_t viewmenu;
  uint8_t host20[36];
  int32_t newmenu;
  int32_t utilitiesmenu;
  uint8_t host64[12];
  int32_t windowmenu;
};
// Code 8: items are about to be shown.
struct adupdatemenuitemsrec {
  ADCallbackHeader header;
};
// Code 618: a command was chosen.
struct adhandlecommandrec {
  ADCallbackHeader header;
  uint16_t command;
  uint16_t cancel;  // 1: the command (quitting) is cancelled
};
// Code 108: a file of the plug-in's own document type is opened.
struct adopenmydoctyperec {
  ADCallbackHeader header;
  int32_t fileref;  // its file-information reference
};
#pragma pack(pop)
static_assert(offsetof(adaddmenuitemsrec, viewmenu) == 16 && offsetof(adaddmenuitemsrec, newmenu) == 56);
static_assert(offsetof(adaddmenuitemsrec, utilitiesmenu) == 60 && sizeof(adaddmenuitemsrec) == 80);
static_assert(offsetof(adaddmenuitemsrec, utilitiesmenuid) == 8 && offsetof(adaddmenuitemsrec, windowmenu) == 76);
static_assert(offsetof(adhandlecommandrec, command) == 8 && sizeof(adhandlecommandrec) == 12);
static_assert(offsetof(adopenmydoctyperec, fileref) == 8 && sizeof(adopenmydoctyperec) == 12);
