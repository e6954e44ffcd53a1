// The error group: alerts answered from the test's script, the problems
// recorded for the host's report, registered message texts and the error
// reports, kept for tests (Host::alerts, problemReports, errorReports).
#include <array>
#include <map>
#include <string>
#include <vector>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostFn.h"

using vfhost::host;

namespace {
std::string Text(const uint8_t* p) { return p ? std::string(cl::PView(p)) : std::string(); }

// The alert's items as the user would see them: 'ALRT' (rect, then the
// 'DITL' id) and its 'DITL' (count, then kind, rect, text per item; 4 a
// button, 8 a static text).
vfhost::Host::UnansweredAlert AsShown(int16_t id, const std::array<std::string, 4>& params) {
  vfhost::Host::UnansweredAlert out;
  out.id = id;
  auto u16 = [](const uint8_t* b) { return uint16_t(b[0] << 8 | b[1]); };
  Handle alrt = GetResource(FourCC("ALRT"), id);
  Handle ditl = alrt && *alrt && GetHandleSize(alrt) >= 10
                    ? GetResource(FourCC("DITL"), int16_t(u16(reinterpret_cast<const uint8_t*>(*alrt) + 8)))
                    : nullptr;
  if (ditl && *ditl && GetHandleSize(ditl) >= 2) {
    const auto* b = reinterpret_cast<const uint8_t*>(*ditl);
    const size_t size = size_t(GetHandleSize(ditl));
    size_t at = 2;
    for (uint16_t n = u16(b); n > 0 && at + 11 <= size; --n) {
      const int16_t kind = int16_t(u16(b + at));
      const size_t length = b[at + 10];
      if (at + 11 + length > size) break;
      std::string text(reinterpret_cast<const char*>(b + at + 11), length);
      at += 11 + length;
      if (kind == 4) {
        out.buttons.push_back(text);
      } else if (kind == 8) {
        for (size_t p; (p = text.find('^')) != std::string::npos && p + 1 < text.size() && text[p + 1] >= '0' &&
                       text[p + 1] <= '3';)
          text.replace(p, 2, params[size_t(text[p + 1] - '0')]);
        out.text += (out.text.empty() ? "" : " ") + text;
      }
    }
  }
  if (out.text.empty()) out.text = params[0];
  return out;
}
}  // namespace

// An alert nobody scripted an answer for fails the test (the program stops);
// it then answers the first item.
VF_HOSTFN(aderror, 624)(int16_t kind, int16_t alertId, void* filter) {
  vfhost::Alert a;
  a.kind = kind;
  a.id = alertId;
  a.filtered = filter != nullptr;
  for (int i = 0; i < 4; ++i) a.texts[size_t(i)] = cl::ParamTextOf(i);
  auto& answers = host().alertAnswers();
  if (answers.empty()) {
    a.answer = 1;
    if (host().onUnansweredAlert)
      host().onUnansweredAlert(AsShown(alertId, a.texts));
    else if (host().onTrap)
      host().onTrap("alert " + std::to_string(alertId) + " (kind " + std::to_string(kind) + ", ^0 \"" +
                    cl::RomanToUtf8(a.texts[0]) + "\", ^1 \"" + cl::RomanToUtf8(a.texts[1]) +
                    "\") has no scripted answer");
  } else {
    a.answer = answers.front();
    answers.pop_front();
  }
  host().alerts().push_back(a);
  return a.answer;
}

VF_HOSTFN(aderror, 626)(int16_t kind, int32_t, int32_t number, const uint8_t* text1, const uint8_t* text2) {
  auto& reports = host().problemReports();
  if (kind == 107 && number == 0)
    std::erase_if(reports, [](const vfhost::ProblemReport& r) { return r.kind == 107; });
  else
    reports.push_back({kind, number, Text(text1), Text(text2)});
  return 0;
}

namespace {

// Blocks registered empty are message blocks that the plug-in fills before
// each report: read when reported, for as long as the plug-in keeps them
// registered.
std::map<int16_t, const uint8_t*>& LiveBlocks() {
  static std::map<int16_t, const uint8_t*> blocks;
  return blocks;
}

}  // namespace

namespace {

void Report(int16_t number) {
  auto it = host().errorTexts().find(number);
  host().errorReports().push_back({number, it == host().errorTexts().end() ? std::string() : it->second});
  if (host().onErrorReport) host().onErrorReport(host().errorReports().back(), host().caller());
}

}  // namespace

VF_HOSTFN(aderror, 637)(int16_t number) {
  auto live = LiveBlocks().find(number);
  if (live != LiveBlocks().end()) host().errorTexts()[number] = std::string(cl::PView(live->second));
  Report(number);
  return 0;
}

// The text is copied: the block stays the plug-in's, which may release it or
// keep it for the process's life (so the list of blocks kept is never freed:
// a kept block stays reachable, and none is freed twice).
VF_HOSTFN(aderror, 641)(uint8_t* text) {
  if (!text) return int16_t(paramErr);
  static auto* handed = new std::vector<const void*>;
  handed->push_back(text);
  auto& texts = host().errorTexts();
  int16_t number = int16_t(30000 + int(texts.size()));
  texts[number] = std::string(cl::PView(text));
  if (text[0] == 0) LiveBlocks()[number] = text;
  return number;
}

// A posted message is reported as 637 reports it; its parameters are the
// problem reports 626 records after it.
VF_HOSTFN(aderror, 627)(int16_t number, int32_t) {
  Report(number);
  return 0;
}

VF_HOSTFN(aderror, 625)() { return 0; }

// A field's error: reported as 637 reports, and kept on the field's dialog.
VF_HOSTFN(aderror, 634)(int16_t number, ADWord control) {
  vfhost::Dialog* d = vfhost::dialogs().find(int32_t(control >> 16));
  if (!d || !d->item(int32_t(control & 0xFFFF))) return int32_t(paramErr);
  d->fieldErrors.push_back({number, int32_t(control & 0xFFFF)});
  d->focus = int32_t(control & 0xFFFF);
  auto it = host().errorTexts().find(number);
  host().errorReports().push_back({number, it == host().errorTexts().end() ? std::string() : it->second});
  return 0;
}

VF_HOSTFN(aderror, 3938)(const uint8_t* text, int32_t) {
  vfhost::Dialogs& d = vfhost::dialogs();
  d.warnings.emplace_back(text ? cl::PView(text) : std::string_view());
  if (d.warningAnswers.empty()) return 0;
  const int32_t a = d.warningAnswers.front();
  d.warningAnswers.pop_front();
  return a;
}

// The host's message for a result: the text registered for it, else the
// number itself.
VF_HOSTFN(aderror, 643)(int32_t result, uint8_t* text) {
  if (!text) return int32_t(paramErr);
  auto it = host().errorTexts().find(int16_t(result));
  cl::PSet(text, it != host().errorTexts().end() ? it->second : std::to_string(result));
  return 0;
}
