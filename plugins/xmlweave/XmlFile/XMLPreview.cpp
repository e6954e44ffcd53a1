/*
 * Runs an XML export into memory and shows the result in a dialog's field, with tags and
 * attributes picked out in bold. While the export writes its text, position callbacks append start
 * and end byte offsets to one shared list. MakeText then turns that list into style runs covering
 * the whole text. ShowPreview owns the field for the dialog's lifetime, and ShowPreviewWAP answers
 * the dialog's messages, refitting the controls and keeping the window's place in the preferences.
 */
#include "xmlweave/XMLPreview.h"

#include <algorithm>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/VEdit.h"

namespace {

constexpr int32_t kPreviewDialog = 21200;
constexpr int32_t kOkItem = 1, kFieldItem = 2;

// Taken when a preview opens, for its resizing: the dialog's rectangle as
// the resource lays it out, the OK button's and the field's.
Rect sDialogRect{}, sOkRect{}, sFieldRect{};

int16_t Width(const Rect& r) { return int16_t(r.right - r.left); }
int16_t Height(const Rect& r) { return int16_t(r.bottom - r.top); }

// A placement written by the dialog layer: left, top, width and height as
// big-endian longs.
Rect PlacementRect(Handle h) {
  int32_t v[4] = {};
  const auto* b = reinterpret_cast<const uint8_t*>(*h);
  for (int i = 0; i < 4; ++i)
    v[i] = int32_t(uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 |
                   b[4 * i + 3]);
  // Rect wants top, left, bottom, right: a stored 40, 60, 300, 200 becomes {60, 40, 260, 340}.
  return {int16_t(v[1]), int16_t(v[0]), int16_t(v[1] + v[3]), int16_t(v[0] + v[2])};
}

}  // namespace

namespace {

// The bytes a text takes in the field: in the export's encoding, where a
// character may take more than one.
long DrawnBytes(const U16String& text, short encoding) {
  if (text.GetEncoding() == encoding) return text.BytesLen();
  // Converts a copy, so that measuring leaves the caller's string in its own encoding.
  U16String drawn(text);
  drawn.ToEncoding(encoding);
  return drawn.BytesLen();
}

}  // namespace

XMLPreview::XMLPreview(XMLTree* t, short opts) : XMLExport(t, 52, opts, 1, 0) {}

XMLPreview::~XMLPreview() { offsets.Clear(); }

// The offset is that of the name itself, so the stretch reaches back over "<" or "</" and one byte
// past the name. A four-byte name at 11 gives 10 to 16 for a start tag, 9 to 16 for an end tag.
void XMLPreview::SaveTagPos(U16String& name, long offset, unsigned char begin) {
  offsets.AddArrayItem(new long(offset - (begin ? 1 : 2)));
  offsets.AddArrayItem(new long(offset + DrawnBytes(name, GetTargetEncoding()) + 1));
}

void XMLPreview::BeginTagPos(U16String& name, long offset) { SaveTagPos(name, offset, 1); }
void XMLPreview::EndTagPos(U16String& name, long offset) { SaveTagPos(name, offset, 0); }

void XMLPreview::BeginAttributePos(U16String& name, long offset) {
  // Starts at the name and runs two bytes past it: a two-byte name at 20 gives 20 to 24.
  offsets.AddArrayItem(new long(offset));
  offsets.AddArrayItem(new long(offset + DrawnBytes(name, GetTargetEncoding()) + 2));
}

void XMLPreview::EndAttributePos(U16String& text, long offset) {
  offsets.AddArrayItem(new long(offset));
  offsets.AddArrayItem(new long(offset + DrawnBytes(text, GetTargetEncoding())));
}

void XMLPreview::ShowPreview() {
  GrafPtr port = nullptr;
  GetPort(&port);
  try {
    field = new VEdit(kFieldItem, VEdit::kEditFlags, 14);
    long result = 0;
    CreateWAP(1, static_cast<WAPProc>(&XMLPreview::ShowPreviewWAP), &result, nullptr, nullptr);
    // MakeText throws nothing out of the message handler; its failure is left in error and
    // reported here.
    if (error) KorlanErr(error).GiveErr();
  } catch (KorlanErr& e) {
    e.GiveErr();
  } catch (int16_t e) {
    KorlanErr(e).GiveErr();
  }
  // Reached after either catch as well.
  delete field;
  field = nullptr;
  SetPort(port);
}

long XMLPreview::ShowPreviewWAP(fdwapparamrec* rec) {
  if (field) field->DoMessage(*rec);
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kPreviewDialog + langid;
      rec->result = 1;
      break;
    case 0: {
      // These must be read before the saved placement is applied below, or Relayout would measure
      // its changes from an already resized dialog.
      ad::adfdcore_2107(&sDialogRect);
      ad::adfdcore_2133(kOkItem, &sOkRect);
      ad::adfdcore_2133(kFieldItem, &sFieldRect);
      ad::adcursor_427(-1);
      MakeText();
      ad::adcursor_427(0);
      if (field) {
        field->SetSelect(-1, -1, false);
        field->LockControl(true, false);
      }
      // The last preview's place and size.
      if (gPrefs) {
        Rect last = gPrefs->GetPreviewWindowRect();
        // An empty rectangle leaves the resource's own layout in place.
        if (!EmptyRect(&last)) {
          ad::adfdcore_2113(&last);
          Relayout();
        }
      }
      break;
    }
    case 11:
    case 16: Relayout(); break;
    case 12:
      ad::adfdcore_2131(kFieldItem, 4);
      if (error) ad::adfdcore_2099(0, 0, 0);
      break;
    case 13:
      if (auto* limits = reinterpret_cast<int16_t*>(rec->value)) {
        limits[0] = Height(sDialogRect);
        limits[1] = Width(sDialogRect);
      }
      rec->result = 1;
      break;
    case kWAPDispose:
      // A preview that failed does not overwrite the remembered placement.
      if (!error && gPrefs) {
        Handle placement = NewHandle(16);
        if (placement && ad::adfdcore_2116(placement) == 0) {
          const Rect r = PlacementRect(placement);
          gPrefs->SetPreviewWindowRect(&r);
        }
        if (placement) DisposeHandle(placement);
      }
      break;
    default: break;
  }
  return 0;
}

// The OK button keeps its distance to the bottom-right corner, the field
// its bottom and right margins.
void XMLPreview::Relayout() {
  Rect now{};
  ad::adfdcore_2107(&now);
  // Differences are taken from the original layout, not the last one, so repeated calls do not add
  // up. From 400 by 300 to 500 by 340, the button moves by 100 and 40, and the field grows by as
  // much.
  const int16_t dh = int16_t(Width(now) - Width(sDialogRect)), dv = int16_t(Height(now) - Height(sDialogRect));
  Rect ok = sOkRect;
  OffsetRect(&ok, dh, dv);
  ad::adfdcore_2135(kOkItem, &ok, 1);
  Rect f = sFieldRect;
  f.right = int16_t(f.right + dh);
  f.bottom = int16_t(f.bottom + dv);
  if (field) field->ResizeControl(&f, true);
}

void XMLPreview::MakeText() {
  // The export refills the list, so pairs from an earlier run must go first.
  offsets.Clear();
  Handle text = nullptr, runs = nullptr;
  try {
    text = GetExportHandle();
    if (!text || !field || !field->GetVEHandle()) throw int16_t(-108);
    const int32_t pairs = offsets.CountArrayItems() / 2;
    // Room enough for the worst case: a pair adds at most one plain and one bold run, plus one
    // plain tail. Ten pairs need up to 21 records and get 32; the handle is cut to the real count
    // later.
    runs = NewHandle(Size((3 * pairs + 2) * long(sizeof(VERUNREC))));
    if (!runs) throw int16_t(-108);
    VESTYLEREC style{};
    long from = 0, to = 0, plain = 0, bold = 0;
    // Both styles start from the field's own at position 0 and differ only in face.
    field->GetStyleAtPos(0, style, from, to);
    style.face = 0;
    if (field->AddStyle(&style, &plain)) throw int16_t(-108);
    style.face = 1;
    if (field->AddStyle(&style, &bold)) throw int16_t(-108);
    std::vector<VERUNREC> out;
    const auto add = [&](long length, long index) {
      if (length > 0) out.push_back({int32_t(length), int16_t(index), 0});
    };
    const long total = GetCurCharOffset();
    long last = 0;
    for (int32_t i = 0; i + 1 < offsets.CountArrayItems(); i += 2) {
      // Pairs follow each other in the text; an overlap or a stretch past
      // the end would make runs that do not add up to the text.
      const long start = std::max(*offsets.GetAt(i), last), end = std::min(*offsets.GetAt(i + 1), total);
      // With a total of 30 and pairs 0 to 6 and 4 to 10, the second is cut to 6 to 10. The runs
      // are then 6 and 4 bold and 20 plain, which add up to 30.
      if (end <= start) continue;
      if (start > last) add(start - last, plain);
      add(end - start, bold);
      last = end;
    }
    if (last < total) add(total - last, plain);
    SetHandleSize(runs, Size(out.size() * sizeof(VERUNREC)));
    if (MemError()) throw int16_t(-108);
    if (!out.empty()) BlockMoveData(out.data(), *runs, Size(out.size() * sizeof(VERUNREC)));
    // The handle is cut to the bytes written, so that its size matches the sum of the runs.
    SetHandleSize(text, Size(total));
    if (MemError()) throw int16_t(-108);
    if (field->SetTextStyle(text, runs, 0)) throw int16_t(-108);
    field->SetSelect(0, 0, false);
  } catch (...) {
    // Whatever was thrown becomes this one code, which ShowPreview reports and which keeps the
    // placement from being saved.
    error = -108;
  }
  if (runs) DisposeHandle(runs);
  if (text) DisposeHandle(text);
}
