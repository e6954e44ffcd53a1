// Layout characters turned into characters an XML document may hold.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

class BitArray;
class DCMarker;
class Doc;
class XMLItem;

class DynamicContent {
 public:
  // 1 replaced, 0 unchanged, -1 to be removed.
  static short ConvertVFLChar(unsigned short& character);
  static long ConvertVFLContent(Handle text, long count, short font, long offset);
  // The characters of [start, end) of a text box (-65536: the current box),
  // without the boundary characters of placeholders and, with a runs
  // handle, with one style run per layout run. 0, or a placeholder error.
  static long GetBoxContent(long box, long start, long end, Handle text, uint8_t addTerminator, Handle runs);
  // True for a picture box whose request (flags 2 converted, 1 stored, 8
  // test only) was served; the path is empty when the box has no file.
  static bool GetPictPath(long box, unsigned char* path, short flags);
  // Looks for links of the older format in a layout and, with
  // deleteMarkers set, removes them.
  static int32_t ScanVfd(int32_t layoutRef, uint8_t& found);
  // Text-change reactions on (1) or off (0) while the plug-in edits linked
  // text itself.
  static void EnableChangeText(uint8_t on) { changeTextEnabled = on; }
  static inline uint8_t changeTextEnabled = 1;
  // Bit p: project id p holds links (or was scanned) since the plug-in
  // started.
  static BitArray* GetProjLinkArray();
  // Takes one item's record out of a placeholder's auxiliary data; the last
  // record takes the placeholder with it.
  static void RemoveXmlItemFromAuxData(unsigned long placeholderId, long xrefIndex, long itemId);
  // One item's link in the layout: 0 (or false) when there was none to take.
  static int RemoveContentLinkMarker(Doc* workspace, XMLItem* item, uint8_t quiet, long* xrefIndexOut);
  static int RemoveContentLinkMarker(const DCMarker& marker, uint8_t quiet);
  static bool RemoveContentLinkMarker(short layout, long box, long xrefIndex, long itemId, unsigned long placeholderId,
                                      uint8_t quiet);
  // A record of auxiliary data (or a workspace index and item id) resolved
  // to its open workspace and item; with a placeholder id, true only when
  // the item names that placeholder.
  static bool GetXWSandTag(unsigned long placeholderId, Handle auxData, long index, Doc** workspace, XMLItem** item,
                           long* xrefIndexOut);
  static bool GetXWSandTag(const long& xrefIndex, long itemId, Doc** workspace, XMLItem** item,
                           unsigned long* placeholderId);
  static Doc* GetXwsFromXref(const long& xrefIndex);
  // Links an item to [start, end) of a text box's story through a
  // placeholder (-1: found with reuse, else made); the layout and the byte
  // are not used. False when no link was made.
  static bool InsertDCInfo(Doc* workspace, XMLItem* item, short layout, long box, long start, long end, uint8_t unused,
                           long* xrefIndexOut, unsigned long placeholderId, uint8_t reuse);
  // Links an item to a whole picture box (its placeholder reused).
  static bool InsertDCInfo(Doc* workspace, XMLItem* item, short layout, long box, long* xrefIndexOut);
  // Sets the current project's bit in GetProjLinkArray.
  static void MarkedProjectAsLinked();
  // Cuts this workspace's records of links made since its last save out of
  // the box's placeholders (the last record takes its placeholder).
  static void RemoveNewEntriesInAuxData(long box, Doc* workspace, long xrefIndex);
  // 3 while the plug-in deletes a text placeholder itself, else 0 (1 and 2
  // belong to layout changes and table conversions).
  static inline uint8_t mAllowPhAction = 0;
  // Set at load; opening a workspace file clears it.
  static inline uint8_t deleteMarkers = 1;

  // Whether the current project highlights linked content (its 'STCM'
  // slug); unless skipLinkCheck, with no workspace current only a project
  // that holds placeholders of this plug-in does. 0 or a host error.
  static int32_t GetHiliteTagContent(uint8_t& on, uint8_t skipLinkCheck);
  // Switches the project's highlighting over (on when it had no slug).
  static int32_t SetHiliteTagContent(const long& projectId);
  // Makes the item's linked box current and shows it, with its linked text
  // selected when older markers hold it: 1 when shown.
  static uint8_t ShowDynamicContent(Doc* workspace, XMLItem* item);
  // Brings the current story's selection into view.
  static void ScrollDynamicContent();
};

// Converts count bytes from offset in place and answers how many were kept;
// the handle is not resized. In a two-byte script the second byte of a
// two-byte character is kept as it is.
long ConvertVFLContentCore(Handle text, long count, short font, long offset);
