/*
 * Sends spelling requests to a plug-in service as host callbacks. Each wrapper fills a record,
 * FireStep adds its step number to the service's base code and fires it, and the wrapper reads the
 * answer back from the same record.
 */
#include "vfhost/Spelling.h"

#include <cstring>

#include "carbonlite/MacMemory.h"
#include "glue/Records/Spelling.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"

namespace vfhost {
namespace {

template <class Rec>
void FireStep(int32_t step, Rec& r) {
  int32_t base = fakes::SpellBase();
  // With no service the record stays as the caller filled it, so SpellCheckWord then reports
  // suspect 2 and SpellProposalList count -1.
  if (!base) return;  // no service, nothing to call
  r.header.code = base + step;
  host().fire(base + step, &r);
}

}  // namespace

int16_t SpellOpen(int16_t language) {
  adspellopenrec r{};
  r.language = language;
  FireStep(9, r);
  return r.result;
}

void SpellClose() {
  adspellopenrec r{};
  FireStep(10, r);
}

SpellProposals SpellProposalList(const std::string& word, int16_t language) {
  adspellproposalsrec r{};
  r.word = word.c_str();
  r.language = language;
  r.count = -1;
  r.proposals = NewHandle(0);
  FireStep(11, r);
  SpellProposals out;
  out.result = r.result;
  out.count = r.count;
  if (r.proposals) {
    out.handleSize = GetHandleSize(r.proposals);
    const char* p = *r.proposals;
    for (int64_t k = 0; p && k < out.handleSize;) {
      // Words are packed with zero terminators: the 5 bytes "ab", 0, "c", 0 give two words. The
      // bound stops a last word that lacks its terminator at the handle's end.
      std::string s(p + k, ::strnlen(p + k, size_t(out.handleSize - k)));
      k += int64_t(s.size()) + 1;
      out.words.push_back(s);
    }
    DisposeHandle(r.proposals);
  }
  return out;
}

SpellCheck SpellCheckWord(const std::string& word, int16_t language) {
  adspellcheckrec r{};
  r.word = word.c_str();
  r.language = language;
  r.suspect = 2;
  FireStep(12, r);
  return {r.result, r.suspect};
}

void SpellCleanUp() {
  adspellopenrec r{};
  FireStep(13, r);
}

}  // namespace vfhost
