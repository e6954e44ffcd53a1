// The dialog field VEdit: the owner of one text-edit field.
#include "xmlweave/VEdit.h"

#include "VEInternal.h"
#include "xmlweave/XMLValidate.h"

long VEdit::gVEInstance = 0;

VEdit::VEdit(long itemId, long engineFlags, short options) : mItemID(itemId), mFlags(engineFlags), mOptions(options) {
  if (gVEInstance++ == 0) {
    VESTYLEREC style{};
    style.linkId = -1;
    veinit(&style);
  }
}

VEdit::~VEdit() {
  if (--gVEInstance == 0) vedeinit();
}

long VEdit::GetFlags() const { return mField ? long((**mField).flags) : 0; }
void VEdit::SetFlags(long flags) { vesetflags(mField, flags); }
void VEdit::ClearFlags(long flags) { veclearflags(mField, flags); }

void VEdit::SetEditItemEmptyStr(ConstStr255Param s) {
  if (!s) {
    mEmptyStr.clear();
    return;
  }
  mEmptyStr.assign(s, s + 1 + s[0]);
}

const unsigned char* VEdit::GetEditItemEmptyStr() const {
  static const unsigned char kNone[1] = {0};
  return mEmptyStr.empty() ? kNone : mEmptyStr.data();
}

Boolean VEdit::IsListControl() const { return mField && ((**mField).flags & VEFLAG_LIST); }

Boolean VEdit::SwitchKind(bool toList) {
  if (!mField || IsListControl() == toList) return false;
  const bool ownIsList = (mFlags & VEFLAG_LIST) != 0;
  const uint32_t keep = VEFLAG_STYLED | VEFLAG_TWOBYTE | VEFLAG_ACTIVE | VEFLAG_ENABLED;
  uint32_t flags = ownIsList == toList ? uint32_t(mFlags) : toList ? uint32_t(kListFlags) : 0xBD3100u;
  flags = (flags & ~keep) | ((**mField).flags & keep);
  (**mField).flags = flags;
  (**mField).lineCount = 0;
  verecalc(mField);
  veupdate(mField);
  return true;
}

Boolean VEdit::MakeEditControl() { return SwitchKind(false); }
Boolean VEdit::MakeListControl() { return SwitchKind(true); }

void VEdit::AttachField(VEHandle field) {
  mField = field;
  if (field) (**field).owner = this;
}

VEdit* ve::Owner(VEHandle f) { return f ? static_cast<VEdit*>((**f).owner) : nullptr; }

Boolean VEdit::IsXMLChar(VEHandle field, const unsigned char* data, long count) {
  if (!field || !data || count <= 0) return true;
  const uint32_t v = (**field).xmlValidation;
  if (!(v & VEXML_NAME)) return true;
  if ((**field).selStart == 0 && !XMLValidate::isPlatNameStart(char16_t(data[0]))) return false;
  for (long i = 0; i < count; ++i) {
    const char16_t c = data[i];
    if (c == 32) {
      if (!(v & VEXML_SPACE)) return false;
    } else if (XMLValidate::isPlatS(c) && !(v & VEXML_WHITESPACE)) {
      return false;
    }
  }
  return true;
}
