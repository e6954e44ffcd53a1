// The colour and font inventories the capture class fills while a page
// renders, and the class itself.
#pragma once

#include <map>
#include <set>
#include <string>

#include "pdfbridge/Kit.h"

class jawsColorInfoAccessor {
 public:
  static std::map<std::string, jawsColorInfo> sJawsColorInfoMap;
  static std::map<std::string, jawsColorInfo>::const_iterator sCurrentLocation;
  static uint16_t sProcessColorFlags;
  static const jawsColorInfo kDefaultJawsColorInfo;
};

class JawsFontInfoAccessor {
 public:
  static std::set<std::string> sJawsFontInfoSet;
  static std::set<std::string>::const_iterator sCurrentLocation;
};

namespace pdfbridge {

// Records the colour's spot colourants and process inks.
void SetColorFlags(CaptureColor& colour, bool painting);
// Folds one of the RGB colourants of a DeviceN colour into its CMYK ink.
void SetRGBSpotColor(CaptureColor& colour, bool& folded, char which, double tint);

// A drawn page's colours and fonts are looked up when first asked for: the
// look-up costs more than the draw. Settle runs those still owed; a clear
// of one kind drops what is owed of it.
void SettleInventory();
void DropPendingInventory(bool colours, bool fonts);
void OweInventory(const std::string& pdfPath, int page);

// The capture class the band device pushes onto the device-class chain.
class CaptureDeviceClass : public DeviceClass {
 public:
  int init() override { return 0; }
  int terminate() override { return 0; }
  int color(CaptureColor& c, int reason) override;
  int preImage(CaptureColor& c) override;
  int text(const CaptureFont& f, CaptureColor& c) override;
  int linearBlend(CaptureColor& c) override;
  int radialBlend(CaptureColor& c) override;

  static CaptureDeviceClass& Instance();
};

}  // namespace pdfbridge
