// Stand-ins of the rule-set list helpers until the rules dialogs land:
// rows in list order, each with its set as data.
#include "glue/HostFunctions.h"
#include "xmlweave/Hints.h"

long Hints::CalcAlphaInsertPos(const uint8_t*, long, long, long last) { return last + 1; }

bool Hints::LoadDTDHintSets2list(long list, DTDHint* hints, long first, long last, long& count) {
  count = 0;
  bool selected = false;
  if (!hints) return false;
  for (int32_t i = 0; i < hints->CountArrayItems(); ++i) {
    HintSet* set = hints->GetAt(i);
    const long at = CalcAlphaInsertPos(set->GetName(), list, first, last);
    int32_t made = 0;
    if (ad::adfdctllst_2212(int32_t(list), int32_t(at), &made) != 0) continue;
    ++last;
    ad::adfdctllst_2225(int32_t(list), made, &set, int32_t(sizeof set));
    ad::adfdctllst_2216(int32_t(list), made, set->GetName());
    if (hints->GetDefHintSetID() == i) {
      ad::adfdctllst_2224(int32_t(list), made);
      selected = true;
    }
    ++count;
  }
  return selected;
}

void Hints::DeleteList(long list) {
  int32_t n = 0;
  ad::adfdctllst_2211(int32_t(list), &n);
  for (; n > 0; --n) ad::adfdctllst_2215(int32_t(list), 0);
}
