// The article and box name dialogs (25100 and 25200 + language), modal,
// opened from the palette: field 4 holds the name, OK is item 1. The host
// takes an item hit's answer from the procedure's result (1 keeps the
// dialog open); every other message answers 0.
#include <algorithm>
#include <cstring>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "articlepal/Palette.h"
#include "carbonlite/Dialogs.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

namespace {

constexpr int32_t kField = 4;

Article* gEditedArticle = nullptr;     // the article name dialog's value
unsigned char* gEditedBoxName = nullptr;  // the box name dialog's buffer

void Field(unsigned char* text) {
  text[0] = 0;
  ad::adfdctledt_2172(kField, text, nullptr, 0);
}

// An empty or all-space name keeps the dialog open with the message.
bool RefusedEmpty(int16_t messageItem) {
  Str255 text;
  Field(text);
  if (!Articles::EmptyName(text)) return false;
  Str255 message;
  GetArticleString(20200, messageItem, message);
  static const unsigned char kEmpty[1] = {0};
  ParamText(message, kEmpty, kEmpty, kEmpty);
  ad::aderror_624(1, int16_t(25700 + gLanguage), nullptr);
  ad::adfdctledt_2177(kField, 0, 0x7FFF);
  return true;
}

// The messages both dialogs answer alike; true when handled.
bool Common(fdwapparamrec* r, int16_t dialog, int32_t flags, int32_t longest, int16_t emptyItem,
            const unsigned char* name) {
  switch (r->message) {
    case int32_t(0x80000000u):
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
        c->resourceid = dialog + gLanguage;
        c->kind = 1;
      }
      r->result = 1;
      return true;
    case int32_t(0x80000002u):
      ad::adfdctledt_2170(kField, flags, 0, 1000, 0, 0, 0);
      ad::adfdctledt_2187(kField, longest);
      r->result = 1;
      return true;
    case 0:
      if (name) {
        Str255 shown;
        const uint8_t n = uint8_t(std::min<int32_t>(name[0], longest));
        shown[0] = n;
        std::memcpy(shown + 1, name + 1, n);
        ad::adfdctledt_2173(kField, shown, 0);
      }
      ad::adfdctledt_2177(kField, 0, 0x7FFF);
      r->result = 1;
      return true;
    case 2:
      if (r->item == 1 && RefusedEmpty(emptyItem)) r->result = 1;
      return true;
    default: return false;
  }
}

}  // namespace

int32_t articleEditWap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  ad::adxerr_4393(0, 0);
  if (r->message == 0) gEditedArticle = static_cast<Article*>(r->userdata);
  if (!Common(r, 25100, 0x10, 255, 3, gEditedArticle ? gEditedArticle->GetName() : nullptr)) {
    Article* a = gEditedArticle;
    Articles* list = a ? a->GetArticles() : nullptr;
    Str255 text;
    if (r->message == int32_t(0x10000000) && a && list) {
      Field(text);
      if (list->ArticleNameExists(text, a)) ad::adfdcore_2140(gArticleDupNameErr, kField, 4, 0);
    } else if (r->message == 0x8000001 && a) {
      Field(text);
      a->SetName(text);
      NoticeRenamed(a);
      r->result = 1;
    } else if (r->message == 0x48000000) {
      gEditedArticle = nullptr;
    }
  }
  return r->message == 2 ? r->result : 0;
}

int32_t articleBoxEditWap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  ad::adxerr_4393(0, 0);
  if (r->message == 0) gEditedBoxName = static_cast<unsigned char*>(r->userdata);
  if (!Common(r, 25200, 0, 31, 4, gEditedBoxName)) {
    if (r->message == 0x8000001 && gEditedBoxName) {
      Field(gEditedBoxName);
      r->result = 1;
    } else if (r->message == 0x48000000) {
      gEditedBoxName = nullptr;
    }
  }
  return r->message == 2 ? r->result : 0;
}
