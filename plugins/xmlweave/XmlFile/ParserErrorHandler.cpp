/*
 * Collects the problems a Xerces parse reports and shows them in a dialog beside the source text.
 * The parser's callbacks reach Record, which copies position and message into mErrors, so nothing
 * depends on the exception afterwards. EditXML then opens the dialog, whose messages arrive at
 * EditXMLWap: it fills the list with numbered lines and lets ShowError move between errors through
 * mCurrent. Errors have to be recorded before the fill step, which shows the first one, and
 * closing the dialog frees them.
 */
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <algorithm>
#include <cstring>
#include <string>

#include "XercesText.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/Globals.h"

XERCES_CPP_NAMESPACE_USE

uint8_t ParserErrorHandler::mPathName[256] = {0};

namespace {

constexpr int32_t kCreate = int32_t(0x80000000u), kDeclare = int32_t(0x80000002u), kFill = 0, kItemUsed = 2,
                  kDispose = 0x48000000;
constexpr uint32_t kTextKey = 0x30000000u;  // a line record's text
constexpr int32_t kPlainLine = 0x80;
constexpr int16_t kStrings = 21000;
constexpr int16_t kTitle = 66;

// The text of the message in the host's 8-bit text, zero-terminated with one
// spare terminating byte.
char* HostText(const XMLCh* message) {
  // A null or empty message leaves this empty, and the result is still a valid zeroed array, never
  // null, so ShowError can build a string from it. The caller owns the array and releases it with
  // delete[].
  std::string bytes;
  if (message && *message) {
    U16String s(message, int32_t(XMLString::stringLen(message) * 2), 0, U16String::kUTF16);
    int32_t length = 0;
    if (uint16_t* b = s.GetInEncoding(U16String::kDefault, &length)) {
      // The text is taken from one byte into the returned buffer, for length bytes; the buffer
      // itself is freed here.
      bytes.assign(reinterpret_cast<const char*>(b) + 1, size_t(length));
      delete[] b;
    }
  }
  auto* out = new char[bytes.size() + 2]();
  std::memcpy(out, bytes.data(), bytes.size());
  return out;
}

// Writes a length byte and then the text, cut to 255 bytes, so p needs room for up to 256. A
// 300-byte message keeps its first 255.
void SetP(uint8_t* p, std::string_view s) {
  const size_t n = std::min<size_t>(s.size(), 255);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, s.data(), n);
}

std::string Number(int32_t n) {
  Str255 s;
  NumToString(n, s);
  return std::string(cl::PView(s));
}

}  // namespace

ParserErrorHandler::ParserErrorHandler() : mText(nullptr), mErrorsSeen(0) {}

ParserErrorHandler::~ParserErrorHandler() { ClearBuffer(); }

void ParserErrorHandler::SetPathName(const uint8_t* name) {
  if (!name) {
    mPathName[0] = 0;
    return;
  }
  // The length byte is at most 255, so at most 256 bytes are copied, exactly the size of
  // mPathName. That buffer is static: handlers share one name.
  std::memcpy(mPathName, name, size_t(name[0]) + 1);
}

void ParserErrorHandler::Record(const SAXParseException& e) {
  ErrorHandlerStruct r{};
  r.column = int32_t(e.getColumnNumber());
  r.line = int32_t(e.getLineNumber());
  r.message = HostText(e.getMessage());
  mErrors.push_back(r);
  // Stays set when ClearBuffer empties the list, so the outcome of the load outlives the error
  // records.
  mErrorsSeen = 1;
}

void ParserErrorHandler::error(const SAXParseException& e) { Record(e); }

void ParserErrorHandler::fatalError(const SAXParseException& e) { Record(e); }

// Only the undeclared element of a content model counts; other warnings
// neither record nor clear anything (an earlier error keeps the load failed).
// Xerces-C 3.2 words that warning "element 'x' is referenced in a content
// model but was never declared"; earlier versions as the first text.
void ParserErrorHandler::warning(const SAXParseException& e) {
  char* text = HostText(e.getMessage());
  uint8_t message[256], word[256];
  SetP(message, text);
  bool undeclared = false;
  for (const char* w : {"was referenced in a content model but never declared",
                        "is referenced in a content model but was never declared"}) {
    SetP(word, w);
    // Once one wording has matched, the other is not searched for.
    undeclared = undeclared || ad::adnumstr_1103(message, word) != 0;
  }
  delete[] text;
  if (undeclared) Record(e);
}

void ParserErrorHandler::ClearBuffer() {
  for (ErrorHandlerStruct& r : mErrors) delete[] r.message;
  mErrors.clear();
}

void ParserErrorHandler::EditXML() {
  mCurrent = 0;
  CreateWAP(1, static_cast<WAPProc>(&ParserErrorHandler::EditXMLWap), nullptr, nullptr, nullptr);
}

void ParserErrorHandler::ShowError(size_t index) {
  // Also covers an empty list, which lets the fill step call ShowError(0) unconditionally.
  if (index >= mErrors.size()) return;
  mCurrent = index;
  const ErrorHandlerStruct& e = mErrors[index];
  uint8_t text[256];
  SetP(text, std::string(e.message) + " at ( ^1 , ^2 )");
  uint8_t value[256];
  SetP(value, Number(e.line));
  ad::adnumstr_3783(text, int32_t(sizeof text), 1, value);
  SetP(value, Number(e.column));
  ad::adnumstr_3783(text, int32_t(sizeof text), 2, value);
  ad::adfdctltxt_2335(kErrorField, text);
  if (e.line >= 1) {
    ad::adfdctllst_2224(kTextList, e.line - 1);
    ad::adfdctllst_2240(kTextList, e.line - 1);
  }
  // With three errors and index 0, the next button gets 4 and the previous button 2; at index 2 it
  // is the reverse.
  ad::adfdcore_2131(kNextError, index + 1 < mErrors.size() ? 4 : 2);
  ad::adfdcore_2131(kPreviousError, index > 0 ? 4 : 2);
}

long ParserErrorHandler::EditXMLWap(fdwapparamrec* rec) {
  switch (rec->message) {
    case kCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kDialogID + langid;
      break;
    case kDeclare: {
      Rect r{};
      ad::adfdcore_2133(kTextList, &r);
      ad::adfdctllst_2202(kTextList, 0, 0);
      ad::adfdctllst_2242(kTextList, std::max(0, r.right - r.left - VerticalScrollWidth(0)));
      const uint8_t empty[1] = {0};
      ad::adfdctltxt_2335(kErrorField, empty);
      ad::adfdcore_2131(kPreviousError, 2);
      break;
    }
    case kFill: {
      Str255 title;
      GetIndString(title, int16_t(kStrings + langid), kTitle);
      ad::adnumstr_3783(title, int32_t(sizeof title), 1, GetPathName());
      ad::adfdcore_2098(title);
      // Lines end at CR, LF or CR LF; tabs are dropped.
      int32_t number = 0;
      std::string line;
      auto finish = [&] {
        uint8_t row[256];
        // The 255-byte limit includes the number prefix, so the end of a long source line is not
        // shown.
        SetP(row, Number(++number) + ".     " + line);
        // A line's text is held in a line record of its own.
        int32_t at = 0;
        ADWord record = 0;
        if (ad::adfdctllst_2212(kTextList, -3, &at) == 0 && ad::adxmetalist_2444(&record) == 0 &&
            ad::adxmetalist_2470(record, kTextKey, 0, kPlainLine, 0, row) == 0)
          ad::adfdctllst_2218(kTextList, at, record);
        line.clear();
      };
      const char* t = mText ? mText : "";
      for (size_t i = 0; t[i]; ++i) {
        if (t[i] == '\r') {
          finish();
          // CR LF must give one row, or the numbers would drift from the parser's line numbers.
          // "a", CR LF, CR LF, "b" gives rows 1 to 3, the second empty.
          if (t[i + 1] == '\n') ++i;
        } else if (t[i] == '\n') {
          finish();
        } else if (t[i] != '\t') {
          line += t[i];
        }
      }
      // Adds a last line that has no line end; text that ends in one gets no extra empty row.
      if (!line.empty()) finish();
      if (mErrors.empty()) ad::adfdcore_2131(kNextError, 2);
      ShowError(0);
      break;
    }
    case kItemUsed:
      if (rec->item == kDismiss) ad::adfdcore_2099(0, 2, 0);
      else if (rec->item == kNextError && mCurrent + 1 < mErrors.size()) ShowError(mCurrent + 1);
      else if (rec->item == kPreviousError && mCurrent > 0) ShowError(mCurrent - 1);
      break;
    case kDispose:
      ClearBuffer();
      break;
    default:
      break;
  }
  return 0;
}
