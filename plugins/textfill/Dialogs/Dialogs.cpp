// The dialog procedures of the preferences tab, the word-set list and the
// word-set editor. Only the dialog resource is answered so far; every other
// message is left to the host's default handling.
#include "glue/Records/Filter.h"
#include "textfill/Textfill.h"

namespace {

int32_t Answer(void* record, int32_t dialogId) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (r->message == int32_t(0x80000000u)) {
    *reinterpret_cast<int32_t*>(r->value) = dialogId;
    r->result = 1;
  } else {
    r->result = 0;
  }
  return 0;
}

}  // namespace

int32_t jabberprefswap(void* record) { return Answer(record, 20000); }
int32_t jabbereditwap1(void* record) { return Answer(record, 21000); }
int32_t jabbereditwap2(void* record) { return Answer(record, 22000); }
