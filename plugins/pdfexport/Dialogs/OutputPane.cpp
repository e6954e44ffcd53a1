// The output pane of the export options dialog (private code base+16):
// composite or separated output, the composite colour choice against the
// printer description and the colour management in force, OPI, marks and
// bleed.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Print.h"
#include "pdfexport/DialogKit.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/Shell.h"

// Loads, adjusts and stores the output part of the shared settings record. Message 0 fills the
// controls from the record, lets SetCompositeOutput fit the colour choice to the printer
// description and colour management, and copies the result into curOutPutInfo. Switching between
// composite and separated works on that copy, so the settings keep their values until 0x08000001
// reads the controls back. RecheckCompositeOutput repeats the fitting when prefwap receives
// 0x28000008.
OutputInfoRec curOutPutInfo{};
// Decided once per load, before any defaults are written into the record. While set, the two
// blank-page boxes are shown unchecked whatever bit 0x40 holds.
uint8_t isDefaultSettings = 0;

using namespace pdfdlg;

namespace {

constexpr int32_t kKind = 2, kSeparation = 4, kComposite = 6, kBlankSep = 7, kBlankComposite = 8, kOpi = 10,
                  kImages = 12, kMarks = 14, kMarkOffset = 16, kBleed = 19, kBleedAll = 21;
constexpr uint8_t kChoiceBits258 = 0x08 | 0x10 | 0x80 | 0x20 | 0x40 | 0x01;

// The composite colour choice's bits (bytes 258 and 259).
void SetChoice(OutputInfoRec& o, int choice) {
  static const uint8_t k258[6] = {0x40, 0x80, 0x28, 0x30, 0x21, 0x20};
  if (choice < 0 || choice > 5) return;
  o.composite = uint8_t((o.composite & ~kChoiceBits258) | k258[choice]);
  SetFlag(o.composite2, 0x80, choice == 5);
}

// The bits that name a particular choice are tested before 0x80 and 0x40, so they win when several
// are set. 0x20 alone names no choice and gives -1.
int ShownChoice(const OutputInfoRec& o) {
  if (o.composite & 0x08) return 2;
  if (o.composite & 0x10) return 3;
  if (o.composite & 0x01) return 4;
  if (o.composite2 & 0x80) return 5;
  if (o.composite & 0x80) return 1;
  if (o.composite & 0x40) return 0;
  return -1;
}

// Separated output counts as a choice too, so a separated record is never treated as having
// defaults.
bool NoChoiceYet(const OutputInfoRec& o) {
  return !(o.composite & kChoiceBits258) && !(o.flags1 & 0x80) && !(o.composite2 & 0x80);
}

// Colour management in force for output, and the managed space: the host's
// answer, or the colour plug-in's cm_on when the host says no.
bool ManagedOutput(OSType* space) {
  uint8_t managed = 0;
  *space = 0;
  ad::adcolor_4712(space, &managed);
  // The plug-in's function table is reached through a handle, so the handle, the table and its
  // first entry are each tested before the call. On this path the space may remain 0 although the
  // result is true.
  if (!managed && gCMSPresent && CmsFuncGroupH && *CmsFuncGroupH && (*CmsFuncGroupH)[0])
    managed = reinterpret_cast<uint8_t (*)()>((*CmsFuncGroupH)[0])();
  return managed != 0;
}

void PrinterDescription(Str255 name) {
  UsePluginResources res;
  GetIndString(name, int16_t(20100 + mylang), 43);
}

// The choice is split over two bytes: its high bit is 0x01 of flags1, its low bit 0x80 of flags2.
// Choice 2 sets the first and clears the second. The hyperlink pane uses other bits of flags2.
int16_t BleedChoice(const OutputInfoRec& o) { return int16_t(((o.flags1 & 0x01) << 1) | (o.flags2 >> 7)); }

void SetBleedChoice(OutputInfoRec& o, int16_t c) {
  SetFlag(o.flags1, 0x01, c & 2);
  SetFlag(o.flags2, 0x80, c & 1);
}

constexpr int32_t kEdgeFields[4] = {23, 25, 27, 29};

}  // namespace

// Composite and separated output have their own sets of controls, and one set is hidden while the
// other shows. Showing also enables, so finer disabling has to follow this call.
void SetOutputItemStates_Separation(short separations) {
  if (separations != 0 && separations != 1) return;
  for (int32_t c : {5, 6, kBlankComposite}) Show(c, !separations);
  for (int32_t c : {3, kSeparation, kBlankSep}) Show(c, separations);
}

void SetOutputItemStates_OPI(unsigned char on) {
  Enable(11, on);
  Enable(kImages, on);
}

void SetOutputItemStates_RegOffset(short choice) {
  Enable(15, choice != 0);
  Enable(kMarkOffset, choice != 0);
}

// Choice 1 shows items 20 and 21, choice 2 shows 22 to 29, and 0 hides them all. The range test
// also drops the -999 that ValueAt returns on failure.
void SetOutputItemStates_Bleed(short choice) {
  if (choice < 0 || choice > 2) return;
  for (int32_t c = 20; c <= 29; ++c) Show(c, (choice == 1 && c <= 21) || (choice == 2 && c >= 22));
}

bool CurDocIsDoubleSided() {
  uint8_t facing = 0;
  return IsLayoutOpen() && adget_docdoublesided(&facing) == 0 && facing;
}

// Fits the record and the popup to the named printer description. It changes rec, so callers that
// must keep their settings pass a copy. With defaults set, the description's flags pick the
// starting choice; after that, colour management may override it.
void SetCompositeOutput(const unsigned char* ppdName, OutputInfoRec* rec, unsigned char defaults) {
  if (!rec) return;
  uint8_t vars[376] = {0};
  adget_syspvars_402(vars);
  vars[6] = vars[7] = 0;
  adset_syspvars_402(vars);
  ad::adprint_4464(ppdName);
  adprinterinforec info{};
  ad::adprint_1452(&info);
  // The two handles returned in info are released at once, as just the flags and one byte of host1
  // are used below.
  if (info.first) DisposeHandle(info.first);
  if (info.second) DisposeHandle(info.second);
  const bool colour = info.flags & 0x08;
  const uint8_t space2 = info.host1[0];
  if (defaults) SetChoice(*rec, (space2 & 0x20) ? 2 : (space2 & 0x10) ? 3 : 1);
  ad::adfdctllst_2208(kComposite, 0);
  if (rec->flags1 & 0x80) {
    ad::adfdctllst_2224(kSeparation, rec->separation);
  } else if (colour) {
    OSType space = 0;
    if (ManagedOutput(&space)) {
      // A known colour space dictates the choice: VRGB gives 3, anything else 2. With no space and
      // no defaults, the line now shown in the popup is kept.
      if (space || defaults)
        SetChoice(*rec, space == FourCC("VRGB") ? 3 : 2);
      else
        SetChoice(*rec, Selected(kComposite));
      // The line that conflicts with the managed space is turned off: 2 for VRGB, 3 for VCMK. With
      // space 0 both stay on.
      ad::adfdctllst_2232(kComposite, 2, space != FourCC("VRGB"));
      ad::adfdctllst_2232(kComposite, 3, space != FourCC("VCMK"));
      ad::adfdctllst_2232(kComposite, 4, 0);
    } else {
      for (int32_t line = 2; line <= 5; ++line) ad::adfdctllst_2232(kComposite, line, 1);
    }
  }
  if (!(rec->flags1 & 0x80) && !colour) {
    for (int32_t line = 2; line <= 5; ++line) ad::adfdctllst_2232(kComposite, line, 0);
    const int shown = ShownChoice(*rec);
    if (shown >= 2) {
      rec->composite = uint8_t((rec->composite | 0x80) & ~(0x08 | 0x10 | 0x01));
      rec->composite2 &= uint8_t(~0x80);
    }
  }
  ad::adfdctllst_2224(kComposite, ShownChoice(*rec));
  ad::adfdctllst_2208(kComposite, 1);
}

// Refreshes the composite popup after a colour management change. It passes a cleared temporary
// record, so neither the settings nor curOutPutInfo is altered.
void RecheckCompositeOutput() {
  OSType space = 0;
  uint8_t managed = 0;
  ad::adcolor_4712(&space, &managed);
  int32_t pane = 0;
  if (ad::adfdctltab_2325(3, 3, &pane)) return;
  // Selected and the list calls work on the current dialog, so the output pane is made current
  // here and released by the matching call at the end.
  ad::adfdcore_2084(pane);
  const int32_t shown = Selected(kComposite);
  if (!space || shown == 2 || shown == 3) {
    Str255 name;
    PrinterDescription(name);
    OutputInfoRec cleared{};
    SetCompositeOutput(name, &cleared, 0);
  }
  ad::adfdcore_2085(pane);
}

int32_t outputprefwap(fdwapparamrec* r) {
  if (!r) return 0;
  Handle settings = PaneSettings();
  // rec points into the settings handle itself, so writing through it changes the record shared
  // with the other panes.
  OutputInfoRec* rec = settings ? &reinterpret_cast<PDFSettingsRec*>(*settings)->output : nullptr;
  Str255 name;
  switch (r->message) {
    case int32_t(0x80000000u):
      Answer(r, 2, 20500);
      break;
    case int32_t(0x80000002u):
      for (int32_t c : {kKind, kSeparation, kComposite, kImages, kMarks}) ad::adfdctllst_2204(c, c - 1, 0x40000000u, 0);
      ad::adfdctllst_2204(kBleed, 30, 0x40000000u, 0);
      for (int32_t c : {kBlankSep, kBlankComposite, kOpi}) ad::adfdctlbtn_2160(c, 0);
      ad::adfdctledt_2170(kMarkOffset, 0, 0, 104, 0, 30 << 16, 0);
      ad::adfdctledt_2170(kBleedAll, 0, 64, 116, 0, 432 << 16, 0);
      for (int32_t c : kEdgeFields) ad::adfdctledt_2170(c, 0, 64, 116, 0, 432 << 16, 0);
      ad::adfdctlfrm_2196(17, 0, 0);
      break;
    case 0: {
      if (!rec) break;
      const PDFSettingsRec& s = *reinterpret_cast<PDFSettingsRec*>(*settings);
      // Must come before SetCompositeOutput, which can set choice bits in rec and so make
      // NoChoiceYet false.
      isDefaultSettings = NoChoiceYet(*rec);
      PrinterDescription(name);
      rec->ppdLanguage = 0;
      const bool sep = rec->flags1 & 0x80;
      lstpop_load(kKind, 30600, 2, sep ? 1 : 0);
      lstpop_load(kComposite, 30700, 6, sep ? 1 : 0);
      lstpop_load(kSeparation, 22600, 3, rec->separation);
      lstpop_load(kImages, 22700, 3, int16_t((rec->flags1 & 0x18) >> 3));
      lstpop_load(kMarks, 22800, 3, int16_t((rec->flags1 & 0x06) >> 1));
      lstpop_load(kBleed, 22900, 3, BleedChoice(*rec));
      SetCheck(kBlankSep, !isDefaultSettings && (rec->flags1 & 0x40));
      SetCheck(kBlankComposite, !isDefaultSettings && (rec->flags1 & 0x40));
      SetCheck(kOpi, rec->flags1 & 0x20);
      if (gOPIXTStatus == 4) Enable(kOpi, false);
      SetNumber(kMarkOffset, rec->markOffset);
      SetNumber(kBleedAll, rec->bleed);
      for (int k = 0; k < 4; ++k) SetNumber(kEdgeFields[k], rec->bleedEdges[k]);
      // Shows everything first; the state calls further down then hide or disable what the current
      // choices rule out.
      for (int32_t c : {kMarkOffset, 21, 22, 23, 24, 25, 26, 27, 28, 29}) Show(c, true);
      if (CurDocIsDoubleSided() && !(s.flags16 & 0x80)) {
        UsePluginResources res;
        Str255 inside, outside;
        GetIndString(inside, int16_t(20100 + mylang), 28);
        GetIndString(outside, int16_t(20100 + mylang), 29);
        ad::adfdctltxt_2333(24, inside);
        ad::adfdctltxt_2333(28, outside);
      }
      SetOutputItemStates_Separation(sep ? 1 : 0);
      SetCompositeOutput(name, rec, isDefaultSettings);
      SetOutputItemStates_OPI(rec->flags1 & 0x20);
      SetOutputItemStates_RegOffset(int16_t((rec->flags1 & 0x06) >> 1));
      SetOutputItemStates_Bleed(BleedChoice(*rec));
      // Copied last, so that the copy includes the choice SetCompositeOutput settled on.
      curOutPutInfo = *rec;
      break;
    }
    case 2:
      switch (r->item) {
        case kKind: {
          const bool sep = ValueAt(kKind, Selected(kKind)) == 1;
          SetOutputItemStates_Separation(sep ? 1 : 0);
          SetFlag(curOutPutInfo.flags1, 0x80, sep);
          PrinterDescription(name);
          // Going to composite asks for the printer's default choice again; going to separated
          // passes 0 and just reselects the separation line.
          SetCompositeOutput(name, &curOutPutInfo, !sep);
          SetCheck(kBlankSep, !isDefaultSettings && (curOutPutInfo.flags1 & 0x40));
          SetCheck(kBlankComposite, !isDefaultSettings && (curOutPutInfo.flags1 & 0x40));
          break;
        }
        case kComposite: {
          OSType space = 0;
          if (ManagedOutput(&space)) ad::adfdcore_2092(0, 0x2800000F, 0, Selected(kComposite) == 5 ? 1 : 0, 0, nullptr);
          break;
        }
        case kOpi:
          SetOutputItemStates_OPI(Check(kOpi) != 0);
          break;
        case kMarks:
          SetOutputItemStates_RegOffset(ValueAt(kMarks, Selected(kMarks)));
          break;
        case kBleed:
          SetOutputItemStates_Bleed(ValueAt(kBleed, Selected(kBleed)));
          break;
        default:
          break;
      }
      break;
    case 0x08000001: {
      if (!rec) break;
      const bool sep = ValueAt(kKind, Selected(kKind)) == 1;
      SetFlag(rec->flags1, 0x80, sep);
      if (sep) {
        rec->separation = ValueAt(kSeparation, Selected(kSeparation));
        // Clears the bits ShownChoice tests, so that a separated record shows no composite choice.
        rec->composite &= uint8_t(~(0x80 | 0x10 | 0x08 | 0x40 | 0x01));
        rec->composite2 &= uint8_t(~0x80);
      } else {
        SetChoice(*rec, Selected(kComposite));
        rec->separation = 0;
      }
      // The two blank-page boxes share bit 0x40; the one belonging to the visible set is read.
      SetFlag(rec->flags1, 0x40, Check(sep ? kBlankSep : kBlankComposite));
      SetFlag(rec->flags1, 0x20, Check(kOpi));
      // A popup without a value returns -999, and the bits stay as they were. Otherwise value 2
      // under mask 0x18 becomes 0x10.
      if (const int16_t v = ValueAt(kImages, Selected(kImages)); v >= 0)
        rec->flags1 = uint8_t((rec->flags1 & ~0x18) | ((v << 3) & 0x18));
      if (const int16_t v = ValueAt(kMarks, Selected(kMarks)); v >= 0)
        rec->flags1 = uint8_t((rec->flags1 & ~0x06) | ((v << 1) & 0x06));
      if (const int16_t v = ValueAt(kBleed, Selected(kBleed)); v >= 0) SetBleedChoice(*rec, v);
      rec->markOffset = Number(kMarkOffset);
      // The single bleed and the four edges are stored whichever bleed choice is active, so hidden
      // fields keep their values in the record.
      rec->bleed = Number(kBleedAll);
      for (int k = 0; k < 4; ++k) rec->bleedEdges[k] = Number(kEdgeFields[k]);
      break;
    }
    default:
      return 0;
  }
  r->result = 1;
  return 0;
}
