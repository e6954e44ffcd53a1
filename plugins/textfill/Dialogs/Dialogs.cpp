// The word-set list dialog: it works on pending copies and commits them on
// Save; new, edited and duplicated sets go through the editor.
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Filter.h"
#include "textfill/Dialogs.h"
#include "textfill/Storage.h"
#include "textfill/Textfill.h"

namespace {

constexpr ResType kPOSP = 0x504F5350;
constexpr int32_t kList = 1;

// Whether the set of the name (committed first, then pending) has words:
// a block of no more than its eight counts has none.
bool WordsOf(const unsigned char* name) {
  if (gPrefsFileID == -1) return false;
  // Get1 calls search only the current resource file, so the preferences file is made current for
  // the lookup and the caller's file is put back before returning.
  const int16_t previous = CurResFile();
  UseResFile(gPrefsFileID);
  Handle h = Get1NamedResource(kPOSP, name);
  if (!h) h = Get1NamedResource(0x504F5354, name);
  const bool words = h && GetHandleSize(h) > 16;
  UseResFile(previous);
  return words;
}

int16_t gListPrevious = -1;

int32_t Selected() {
  int32_t row = -1;
  ad::adfdctllst_2228(kList, &row);
  return row;
}

void FillCommitted() {
  ad::adfdctllst_2208(kList, 0);
  if (gPrefsFileID != -1) {
    const int16_t previous = CurResFile();
    UseResFile(gPrefsFileID);
    // Resource indexes run from 1 to the count, and the calls cover only the current file. With no
    // preferences file open the list stays empty.
    for (int16_t i = 1, n = Count1Resources(kPOSP); i <= n; ++i) {
      Handle h = Get1IndResource(kPOSP, i);
      if (!h) continue;
      int16_t id = 0;
      ResType type = 0;
      Str255 name = {0};
      GetResInfo(h, &id, &type, name);
      insStringInList(kList, name);
    }
    UseResFile(previous);
  }
  ad::adfdctllst_2208(kList, 1);
}

}  // namespace

// setRow is also written by the preferences tab's procedure, so this dialog reads its own
// selection again on each item event before using it.
int32_t setRow = -1, buttonclick = 0, edit1xdid = 0;
Str255 gEditName = {0};

void UpdateButtonsState() {
  const int32_t state = Selected() >= 0 ? 4 : 2;
  for (int32_t item : {4, 5, 6, 8}) ad::adfdcore_2131(item, state);
  ad::adfdcore_2131(9, HasPending() ? 4 : 2);
}


// value changes meaning with the message: in messages 0x80000000 and 0 it is a pointer, in message
// 2 an event code. result starts as 1, and the default case clears it for messages not handled
// here.
static int32_t jabbereditwap1_(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  r->result = 1;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      *reinterpret_cast<int32_t*>(r->value) = 21000;
      return 0;
    case 0x80000001u:
      gListPrevious = CurResFile();
      if (myadresfnum > 0) UseResFile(myadresfnum);
      return 0;
    case 0x80000002u:
      ad::adfdctllst_2202(kList, 0, 0);
      ColumnWidth(kList);
      for (int32_t item = 3; item <= 9; ++item) ad::adfdctlbtn_2154(item, 0, 4);
      return 0;
    case 0: {
      // The placement the host asks for: bit 2, then the window's height
      // in the fourth word after it.
      if (auto* placement = reinterpret_cast<int32_t*>(r->value)) {
        placement[0] |= 2;
        Rect window{};
        // A window from 50 to 350 gives 300; when the call fails the word is left as it was.
        if (ad::adfdcore_2112(&window) == 0) placement[4] = window.bottom - window.top;
      }
      FillCommitted();
      int32_t count = 0;
      ad::adfdctllst_2211(kList, &count);
      if (count > 0) {
        ad::adfdctllst_2224(kList, 0);
      } else {
        for (int32_t item : {4, 5, 6, 8}) ad::adfdcore_2131(item, 2);
      }
      ad::adfdcore_2131(9, 2);
      // Keeps this dialog's id, which the editor's InListDialog needs to reach this list.
      ad::adfdcore_2089(&edit1xdid);
      return 0;
    }
    case 2:
      break;
    case 9:
      return 0;
    case 0x48000000u:
      if (gListPrevious != -1) UseResFile(gListPrevious);
      return 0;
    default:
      r->result = 0;
      return 0;
  }
  setRow = Selected();
  const int32_t item = r->item;
  const bool click = r->value == 1;
  Str255 name = {0};
  if (setRow >= 0) ad::adfdctllst_2223(kList, setRow, name);
  auto openEditor = [&](int32_t how) {
    buttonclick = how;
    // The editor reads gEditName when it opens, so the name is copied first; how reaches it as
    // userdata: 1 for a new set, 2 to edit, 3 to duplicate.
    std::memcpy(gEditName, name, size_t(name[0]) + 1);
    int32_t result = 1;
    ad::adfdcore_2082(jabberadbasecbcode + 2, ADWord(how), &result);
  };
  // The empty branch for events that are not clicks keeps them from pressing a button, yet lets
  // list events go on to the button update below.
  if (item == kList && r->value == 22 && setRow >= 0) {
    openEditor(2);
  } else if (!click) {
  } else if (item == 3) {
    openEditor(1);
  } else if (item == 4 && setRow >= 0) {
    openEditor(2);
  } else if (item == 5 && setRow >= 0) {
    if (WordsOf(name)) {
      openEditor(3);
    } else {
      Str255 text;
      GetTextfillString(22000, 7, text);
      static const unsigned char kEmpty[1] = {0};
      ParamText(kEmpty, text, kEmpty, kEmpty);
      ad::aderror_624(1, 512, nullptr);
    }
  } else if (item == 6 && setRow >= 0) {
    addtempresource(nullptr, name);
    ad::adfdctllst_2215(kList, setRow);
    int32_t count = 0;
    ad::adfdctllst_2211(kList, &count);
    // The count is read after the removal, so the same index now holds the next set. Removing row
    // 3 of four selects row 2; removing the sole row selects -1, none.
    ad::adfdctllst_2224(kList, count == 0 ? -1 : setRow < count ? setRow : count - 1);
  } else if (item == 7) {
    const int32_t row = importData();
    if (row >= 0) ad::adfdctllst_2224(kList, row);
  } else if (item == 8 && setRow >= 0) {
    exportData();
  } else if (item == 9) {
    // Save closes with result 1, item 2 with 0. Both return at once, so the button update does not
    // run on a dialog that is closing.
    commitpending();
    ad::adfdcore_2099(0, 1, 0);
    return 0;
  } else if (item == 2) {
    discardpending();
    ad::adfdcore_2099(0, 0, 0);
    return 0;
  }
  if (item == kList || (item >= 3 && item <= 8)) UpdateButtonsState();
  return 0;
}


// The host reads the handled flag as the procedure's answer too.
int32_t jabbereditwap1(void* record) {
  jabbereditwap1_(record);
  return static_cast<fdwapparamrec*>(record)->result;
}
