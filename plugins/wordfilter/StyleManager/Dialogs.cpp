// The conflict and rename dialogs' action procedures.
#include <cstring>

#include "StubInternal.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "glue/TextHelpers.h"
#include "wordfilter/StyleManager.h"

using namespace wordfilter::sm;

namespace {

constexpr int32_t kDefine = int32_t(0x80000000u), kCreate = int32_t(0x80000002u), kInit = 0, kHit = 2,
                  kMayClose = 0x10000000;

// Set from userdata when a dialog is defined. The requests belong to the callers, who read the
// answers from them after the dialog returns.
conflictrequest* conflict = nullptr;
renamerequest* renaming = nullptr;
bool stayOpen = false;  // the conflict dialog, after a cancelled rename

// The dialog layer takes the procedure's answer; the record's result field
// carries it too.
int32_t Answer(fdwapparamrec* r, int32_t value) {
  r->result = value;
  return value;
}

// Item 4 is the word for paragraph styles, item 5 the one for character styles.
void KindWord(bool para, uint8_t* word) { GetIndString(word, int16_t(19900 + langid), para ? 4 : 5); }

// The static text's parameter 0 becomes the word for the kind.
void SetKindText(int32_t item, bool para) {
  uint8_t text[256] = {}, word[256] = {};
  ad::adfdctltxt_2334(item, text, 256);
  KindWord(para, word);
  ad::adnumstr_3783(text, 256, 0, word);
  ad::adfdctltxt_2333(item, text);
}

}  // namespace

// Fills the caller's request: choice and repeat are the answer, and a new name goes straight into
// the imported record.
int32_t conflictwap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  switch (r->message) {
    case kDefine: {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      c->resourceid = 19900 + langid;
      if (curadname) std::memcpy(c->title, curadname, size_t(curadname[0]) + 1);
      conflict = static_cast<conflictrequest*>(r->userdata);
      // A dialog that ends without a choice leaves 0, which Settle treats as adding the style
      // under its own name.
      conflict->choice = 0;
      stayOpen = false;
      return Answer(r, 1);
    }
    case kCreate:
      ad::adfdctlbtn_2154(1, 1, 2);
      for (int32_t item : {2, 3, 4}) ad::adfdctlbtn_2154(item, 0, 0);
      ad::adfdctlbtn_2160(5, 0);
      ad::adfdctltxt_2328(6, 0);
      for (int32_t item : {7, 8}) ad::adfdctlssi_2313(item, 13, 0, 2);
      return Answer(r, 1);
    case kInit: {
      conflict->repeat = 0;
      ad::adfdctlbtn_2163(5, 0);
      const bool para = conflict->kind == 1;
      SetKindText(6, para);
      // Lists brought by the caller are used as they are, as after a cancelled rename in
      // RenameAgain. Lists built here stay in the request, and the caller releases them.
      if (!conflict->list1 && !conflict->list2) {
        ad::adxmetalist_2444(&conflict->list1);
        ad::adxmetalist_2444(&conflict->list2);
        makestyledescription(conflict->document, conflict->imported, conflict->list1, conflict->list2, para,
                             conflict->number);
      }
      ad::adfdctlssi_2306(7, conflict->list1);
      ad::adfdctlssi_2306(8, conflict->list2);
      return Answer(r, 1);
    }
    case kHit:
      if (r->value != 1) return 0;
      if (r->item == 1) {
        renamerequest request{};
        PName(*static_cast<const stylehead*>(conflict->imported), request.name);
        // The rename dialog gets a second list of its own, released below, while this dialog goes
        // on showing the first.
        ad::adxmetalist_2445(conflict->list2, &request.list2);
        request.kind = conflict->kind;
        // Set before the rename dialog runs. If that is cancelled this dialog stays open, and a
        // later button replaces the 1.
        conflict->choice = 1;
        int32_t answer = 0;
        conflictrequest* outer = conflict;
        ad::adfdcore_2082(SM_stubcbcodeid + 1, ADWord(&request), &answer);
        conflict = outer;
        if (request.list2) ad::adxmetalist_2446(request.list2);
        if (answer == 2) {
          stylehead& h = *static_cast<stylehead*>(conflict->imported);
          // Clearing the field first leaves a zero behind a name of up to 63 characters.
          std::memset(h.name, 0, sizeof h.name);
          std::memcpy(h.name, request.name + 1, std::min<size_t>(request.name[0], 63));
          stayOpen = false;
        } else {
          stayOpen = true;
        }
      } else if (r->item >= 2 && r->item <= 4) {
        // The item numbers are the choices themselves: 2 numbers the name, 3 takes the imported
        // style, 4 the document's. Renumbering the buttons would change what Settle does.
        conflict->choice = int16_t(r->item);
        ad::adfdcore_2099(0, 2, 0);
      } else if (r->item == 5) {
        conflict->repeat = conflict->repeat ? 0 : 1;
      }
      return 0;
    case kMayClose:
      // Refuses a single close, the one that follows a cancelled rename; with the flag cleared,
      // the next attempt goes through.
      if (stayOpen) {
        stayOpen = false;
        return Answer(r, 2);
      }
      return 0;
    default:
      return Answer(r, 0);
  }
}

// Changes the request's name only when the first button is hit and the name is free. A cancelled
// dialog leaves it alone, and the callers take the name over only for answer 2.
int32_t renamewap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  switch (r->message) {
    case kDefine:
      reinterpret_cast<fdcreaterec*>(r->value)->resourceid = 19800 + langid;
      renaming = static_cast<renamerequest*>(r->userdata);
      return Answer(r, 1);
    case kCreate:
      for (int32_t item : {3, 4, 6}) ad::adfdctltxt_2328(item, 0);
      ad::adfdctledt_2170(5, 0, 0, 1000, 0, 0, 0);
      ad::adfdctlssi_2313(7, 13, 0, 2);
      return Answer(r, 1);
    case kInit:
      SetKindText(3, renaming->kind == 1);
      ad::adfdctledt_2173(5, renaming->name, 0);
      ad::adfdctlssi_2306(7, renaming->list2);
      return Answer(r, 1);
    case kHit: {
      if (r->value != 1) return 0;
      uint8_t text[256] = {};
      if (r->item == 5) {
        ad::adfdctledt_2172(5, text, nullptr, 0);
        // The first button's state follows the field with each edit: 2 while it is empty, 4 once
        // it holds text.
        ad::adfdcore_2131(1, text[0] ? 4 : 2);
      } else if (r->item == 1) {
        ad::adfdctledt_2172(5, text, nullptr, 0);
        // Cut before the lookup, so that the name tested is the one that will be stored: 70 typed
        // characters are checked as 63.
        if (text[0] > 63) text[0] = 63;
        int16_t index = 0;
        // A name already used by a document style of the same kind is turned down: the error is
        // shown, the field is addressed again and the request keeps its old name.
        if (getstylebyname2(text, nullptr, &index, renaming->kind == 1)) {
          uint8_t word[256] = {};
          KindWord(renaming->kind == 1, word);
          // The message has to be complete before aderror_637 is called; parameter 1 of the string
          // becomes the word for the kind.
          if (renameerrorstr) {
            GetIndString(renameerrorstr, int16_t(19900 + langid), 59);
            ad::adnumstr_3783(renameerrorstr, 256, 1, word);
          }
          ad::aderror_637(renameerror);
          ADWord control = 0;
          ad::adfdcore_2139(5, &control);
          ad::adfdcore_2123(control, 10, 0);
          return Answer(r, 1);
        } else {
          std::memcpy(renaming->name, text, size_t(text[0]) + 1);
        }
      } else {
        r->result = 0;
      }
      return 0;
    }
    default:
      return Answer(r, 0);
  }
}
