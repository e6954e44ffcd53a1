/*
 * Activates the plug-in with the host, reserves one private callback code and, at setup, registers
 * a dialog procedure on it beside the language, deactivation and missing-fonts callbacks. A
 * missing-fonts notice keeps its record in gRetparam and opens the dialog through that code; the
 * dialog procedure picks a resource by language, fills the controls and writes the pressed button
 * into the record. Button 3 runs a script that opens a web page, and an alert reports its failure.
 * The code must be reserved before setup runs, because setup registers on it.
 */
#include "fontoffer/FontOffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/OSA.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

int16_t gLangID = 0;
int32_t gCustomDlgWapCbCode = 0;
admissingfontsrec* gRetparam = nullptr;

namespace {

constexpr uint32_t kPluginId = FourCC("VSy3");
// A mask, not a minimum: both 0x0400, 0x0200 and 0x0050 parts must be set in the upper half, so
// 0x07500000 passes and 0x07000000 does not.
constexpr uint32_t kHostVersionBits = 0x06500000u;
constexpr int16_t kStrings = 22000;
constexpr int16_t kAddress = 22100;  // 'STR ': the web page the script opens
constexpr int16_t kAlert = 512;
const unsigned char kEmpty[1] = {0};

enum : int32_t {
  kMsgCreate = int32_t(0x80000000u),
  kMsgDeclare = int32_t(0x80000002u),
  kMsgFill = 0,
  kMsgItem = 2,
  kMsgOk = 0x08000001,
};

int32_t DialogResource(int16_t language) {
  switch (language) {
    case 1: return 21001;
    case 3:
    case 19: return 21003;
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
    case 12: return 21000 + language;
    default: return 21000;
  }
}


// Format string 5 with a double quote, the name and a double quote, kept to
// 255 characters; the name is cut first so that the closing quote stays.
void Message(unsigned char* out, const unsigned char* format, const unsigned char* name) {
  auto render = [&](size_t nameLength) {
    std::string s;
    const std::string_view f(reinterpret_cast<const char*>(format + 1), format[0]);
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] == '%' && i + 1 < f.size()) {
        const char c = f[++i];
        if (c == 'c') s += '"';
        else if (c == 's') s.append(reinterpret_cast<const char*>(name + 1), nameLength);
        else s += c;  // "%%" and anything unknown: the character itself
      } else {
        s += f[i];
      }
    }
    return s;
  };
  // With 42 characters around a 250-character name the text has 292; the excess of 37 comes off
  // the name, leaving 213 and a total of 255.
  size_t n = name[0];
  std::string s = render(n);
  while (s.size() > 255 && n > 0) s = render(n -= std::min(n, s.size() - 255));
  out[0] = uint8_t(std::min<size_t>(s.size(), 255));
  std::memcpy(out + 1, s.data(), out[0]);
}

// The current document's name: the project's for a layout document, the
// layout's for a library, else empty.
void DocumentName(unsigned char* name) {
  name[0] = 0;
  int16_t doc = -1;
  ad::addoc_507(&doc);
  const int32_t ref = ad::addoc_4677(doc);
  uint8_t flag = 0;
  ad::addoc_4139(ref, &flag);
  if (flag) {
    int32_t project = 0;
    ad::adproject_4722(&project);
    ad::adproject_4723(project, name);
    return;
  }
  flag = 0;
  ad::addoc_4140(ref, &flag);
  if (flag) ad::adproject_4798(ref, name);
}

void Fill() {
  ADWord list = 0;
  ad::adxmetalist_2444(&list);
  ad::adxmetalist_2474(list, 0x30000000u, 1, 20060, 0);
  ad::adfdctlssi_2306(6, list);
  // Strings 1 to 4 go to buttons 1, 4, 2 and 3, so the string order is not the item order.
  constexpr int32_t kTitles[4][2] = {{1, 1}, {4, 2}, {2, 3}, {3, 4}};  // (button, string)
  Str255 s;
  for (const auto& t : kTitles) {
    GetLocalizedString(s, gLangID, int16_t(t[1]));
    ad::adfdctlbtn_2158(t[0], s);
  }
  Str255 format, name, message;
  GetLocalizedString(format, gLangID, 5);
  DocumentName(name);
  Message(message, format, name);
  ad::adfdctltxt_2333(5, message);
}

int32_t CustDlgWapRoutine(fdwapparamrec* r) {
  // Handled messages answer 1; the default case takes it back to 0.
  r->result = 1;
  switch (r->message) {
    case kMsgCreate:
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = DialogResource(gLangID);
      break;
    case kMsgDeclare:
      ad::adfdctlbtn_2154(1, 1, 2);
      ad::adfdctlbtn_2154(4, 0, 0);
      ad::adfdctlbtn_2154(2, 0, 1);
      ad::adfdctlbtn_2154(3, 0, 0);
      ad::adfdctlssi_2313(6, 68, 0, 0);
      ad::adfdctltxt_2328(5, 0);
      break;
    case kMsgFill: Fill(); break;
    case kMsgOk: break;
    case kMsgItem:
      if (r->item == 1 || r->item == 2 || r->item == 4) {
        // The answer is the item number itself, and it must be stored before the call that ends
        // the dialog.
        if (gRetparam) gRetparam->answer = r->item;
        ad::adfdcore_2099(0, 0, 0);
      } else if (r->item == 3) {
        // No closing call here: the dialog stays open after the download button, and a later
        // button still gives the answer.
        if (gRetparam) gRetparam->download = 1;
        OnDownloadFontsBtn();
      }
      break;
    default: r->result = 0; break;
  }
  return 0;
}

int32_t MissingFontCallBack(admissingfontsrec* r) {
  gRetparam = r;
  // Stands as the answer if the dialog ends without button 1, 2 or 4 storing another.
  r->answer = 2;
  ad::adfdcore_2082(gCustomDlgWapCbCode, 0, nullptr);
  gRetparam = nullptr;  // the record is the host's only while its dialog is open
  return 0;
}

int32_t SetLanguageCallback(adsetlanguagerec* r) {
  gLangID = r->language;
  return 0;
}

int32_t DeactivateCallback(advoidrec*) { return 0; }

int32_t SetupCallback(adsetuprec* r) {
  // Either failure leaves before the first registration, so a refused setup registers nothing.
  if (initsetuprecord(r, 5, 186, 0x40510000u)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  adsetupptr->registerCallback(ADCB_SETLANGUAGE, ad::Callback<SetLanguageCallback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_DEACTIVATE, ad::Callback<DeactivateCallback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_MISSINGFONTS, ad::Callback<MissingFontCallBack>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(gCustomDlgWapCbCode, ad::Callback<CustDlgWapRoutine>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}

int32_t AddADHooksCB(adaddadhooksrec* r) { return r->reserveCallbackCodes(1, &gCustomDlgWapCbCode); }

int32_t ADActivate(adactivaterec* a) {
  // Checked before accept, so a host that lacks the bits never receives the identifier.
  if ((a->hostInfo->version & kHostVersionBits) != kHostVersionBits) return ADERR_FAIL;
  if (!(a->accept(kPluginId, 0, 5, 0x40510014u, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<SetupCallback>(), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(ad::Callback<AddADHooksCB>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

// The script's address: a setting in the plug-in's resource file.
std::string Address() {
  Handle h = Get1Resource(FourCC("STR "), kAddress);
  // Without even a length byte there is nothing to read, and the address is empty.
  if (!h || GetHandleSize(h) < 1) return {};
  const auto* p = reinterpret_cast<const unsigned char*>(*h);
  // The length byte is held to what the handle contains: a 10-byte handle claiming 20 characters
  // yields 9.
  std::string a(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], size_t(GetHandleSize(h)) - 1));
  ReleaseResource(h);
  return a;
}

}  // namespace

void GetLocalizedString(unsigned char* buffer, int16_t language, int16_t index) {
  // Changes the shared language, not a local copy, so 19 becomes 3 for later calls too, until the
  // language callback stores a new value. The list number comes from gLangID, which callers here
  // also pass as the language.
  if (language == 19) gLangID = 3;
  GetIndString(buffer, int16_t(kStrings + gLangID), index);
}

int32_t ExecAppleScript(const char* text, int32_t length, AEDesc* result) {
  AEDesc source;
  AECreateDesc(typeNull, nullptr, 0, &source);
  ComponentInstance c = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
  if (!c) return -50;
  // The null values mark what does not exist yet, so the cleanup below disposes only what was
  // really made.
  OSAID script = kOSANullScript, value = kOSANullScript;
  int32_t e = AECreateDesc(typeChar, text, length, &source);
  // Each step runs only if the one before returned 0, and e keeps the first error through the
  // cleanup.
  if (!e) e = OSACompile(c, &source, kOSANullMode, &script);
  if (!e) e = OSAExecute(c, script, kOSANullScript, kOSANullMode, &value);
  if (result) {
    // Starts as a null descriptor, so a script without a value, or a failure other than a script
    // error, still leaves the caller something it can dispose. An earlier content is overwritten,
    // not freed.
    AECreateDesc(typeNull, nullptr, 0, result);
    if (e == errOSAScriptError) OSAScriptError(c, kOSAErrorMessage, typeChar, result);
    else if (!e && value != kOSANullScript) OSADisplay(c, value, typeChar, kOSANullMode, result);
  }
  AEDisposeDesc(&source);
  // Both identifiers belong to the component instance and have to go before it is closed.
  if (script != kOSANullScript) OSADispose(c, script);
  if (value != kOSANullScript) OSADispose(c, value);
  CloseComponent(c);
  return e;
}

void OnDownloadFontsBtn() {
  // Lines end in a carriage return, and the ignoring block keeps the script from waiting for a
  // reply to the open request.
  const std::string script =
      "ignoring application responses\ropen location \"" + Address() + "\"\rend ignoring";
  Str255 message;
  GetLocalizedString(message, gLangID, 6);
  // Sets the alert's text before the script runs; it shows only if the alert below comes up.
  ParamText(message, kEmpty, kEmpty, kEmpty);
  if (ExecAppleScript(script.data(), int32_t(script.size()), nullptr) != 0) {
    // Looks up the host function in group slot 737 for this revision and hands its address to the
    // alert as the filter.
    void* filter = reinterpret_cast<void*>((*adfilter_funchndl)[ad::SlotOf<ad::G_adfilter, 737, ad::kRevision>()]);
    ad::aderror_624(0, kAlert, filter);
  }
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return ADActivate(static_cast<adactivaterec*>(record));
}
