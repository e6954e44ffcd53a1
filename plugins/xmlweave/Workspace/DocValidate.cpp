/*
 * Gives empty required attributes a value, then runs the validator over the tree and keeps the
 * item and attribute where it failed. Validate serves a workspace: it asks before filling, shows
 * the validator's message and points at the faulty row. MakeValidXML does the same for a bare tree
 * with both answers preset, so it asks nothing. Both first walk the tree depth first and stop at
 * the first attribute left empty. Generated IDs share a counter and one remembered reference, so
 * that a reference filled in early and an ID filled in later can get the same value.
 */
#include "xmlweave/DocValidate.h"

#include <cstring>
#include <string>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"

namespace {

constexpr int16_t kNamesList = 20000;
constexpr int16_t kMenuList = 21000;
constexpr int16_t kDTDErrorAlert = 26100;
constexpr int16_t kFillAlert = 26200;

bool Empty(const XMLAttribute* a) { return a->GetValueSize() < 1; }

// Failure comes back as null here and is not thrown; the callers test for it.
Handle NewValue(const void* bytes, long n) {
  Handle h = nullptr;
  if (PtrToHand(bytes, &h, n) != noErr) return nullptr;
  return h;
}

// The value of a U16String in the plug-in's 8-bit text.
Handle ValueOf(const U16String& s) {
  U16String c(s);
  c.ToEncoding(U16String::kDefault);
  return NewValue(c.GetStrStart(), c.BytesLen());
}

// Returns the number of the alert's item; the callers take 1 as consent and anything else as
// refusal.
int16_t Ask(int16_t textIndex, const uint8_t* value) {
  SetResourceFile scope(Preferences::GetADResFNum());
  uint8_t text[256];
  GetIndString(text, int16_t(kMenuList + langid), textIndex);
  if (value) DTDHint::SubstituteToken(text, sizeof text, 1, value);
  ParamText(text, reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""),
            reinterpret_cast<const uint8_t*>(""));
  return int16_t(ad::aderror_624(2, int16_t(kFillAlert + langid), nullptr));
}

}  // namespace

DocValidate::~DocValidate() {
  if (mLastRef) DisposeHandle(mLastRef);
}

bool DocValidate::Validate(Doc* doc) {
  mDoc = doc;
  mTree = doc->GetXML();
  if (!mTree || !mTree->GetXMLRoot()) return true;
  if (ValidateItemAttribute(mTree->GetXMLRoot())) {
    XMLValidate validator;
    U16String folder(doc->GetPath());
    // 1 means valid and -1 ends without a message or a marked row; for other results the message
    // is shown, and answer 2 in that alert accepts the tree despite the error.
    const int16_t r = validator.Validate(mTree, &folder);
    if (r == 1) return true;
    if (r == -1) return false;
    mErrCode = validator.GetErr();
    uint8_t text[256] = {0};
    validator.GetErrString(text);
    SetResourceFile scope(Preferences::GetADResFNum());
    ParamText(text, reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""),
              reinterpret_cast<const uint8_t*>(""));
    if (ad::aderror_624(2, int16_t(kDTDErrorAlert + langid), nullptr) == 2) return true;
    mErrItem = validator.GetErrTag();
    mErrAttribute = validator.GetErrAttribute();
  }
  doc->ShowError(mErrItem, mErrAttribute);
  return false;
}

bool DocValidate::MakeValidXML(XMLTree* tree, U16String* path) {
  mTree = tree;
  // Any value but 0 counts as already answered, so Ask is not reached from here.
  mFillAnswer = mIDAnswer = 1;
  if (!tree || !tree->GetXMLRoot()) return false;
  if (!ValidateItemAttribute(tree->GetXMLRoot())) return false;
  XMLValidate validator;
  const int16_t r = validator.Validate(tree, path);
  if (r == 1) return true;
  if (r != -1) {
    mErrItem = validator.GetErrTag();
    mErrAttribute = validator.GetErrAttribute();
    mErrCode = validator.GetErr();
  }
  return false;
}

bool DocValidate::ValidateItemAttribute(XMLItem* item) {
  if (!ValidateAttribute(item)) return false;
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext())
    if (c->HasChild() ? !ValidateItemAttribute(c) : !ValidateAttribute(c)) return false;
  return true;
}

bool DocValidate::ValidateAttribute(XMLItem* item) {
  XMLAttList* list = item->GetAttList();
  for (int32_t i = 0; list && i < list->CountArrayItems(); ++i) {
    XMLAttribute* a = list->GetAt(i);
    if (!a || a->GetDefValType() != kDefRequired || !Empty(a)) continue;
    bool ok = false;
    const uint16_t type = a->GetType();
    if (type == kAttID || type == kAttIDREF || type == kAttIDREFS) {
      ok = ValidateIDREF(a);
    } else {
      Str255 fill;
      GetIndString(fill, kNamesList, 5);
      // The answer is kept, so one run asks once however many attributes are empty; a refusal
      // makes the first empty one the error.
      if (!mFillAnswer) mFillAnswer = Ask(49, fill);
      if (mFillAnswer == 1) {
        Handle value = nullptr;
        // An enumeration may only hold a declared value, so it gets the first one; other types get
        // the fill text from the names list.
        if (type == kAttEnumeration && a->GetTypeData() && a->GetTypeData()->CountArrayItems() > 0)
          value = ValueOf(*a->GetTypeData()->GetAt(0));
        else
          value = NewValue(fill + 1, fill[0]);
        if (!value) {
          KorlanErr(int16_t(MemError() ? MemError() : memFullErr)).GiveErr();
        } else {
          a->SetValue(value, false);
          // The row showing the value belongs to the window.
          ok = true;
        }
      }
    }
    if (!ok) {
      mErrItem = item;
      mErrAttribute = a;
      return false;
    }
  }
  return true;
}

bool DocValidate::ValidateIDREF(XMLAttribute* attribute) {
  if (!mIDAnswer) mIDAnswer = Ask(50, nullptr);
  if (mIDAnswer != 1) return false;
  if (mDoc) return mDoc->CreateUniqueAttrID(attribute);
  return CreateUniqueAttrID(attribute);
}

bool DocValidate::CreateUniqueAttrID(XMLAttribute* attribute) {
  return CreateUniqueAttrID(mTree, attribute, mIDCounter, mLastRef);
}

bool DocValidate::CreateUniqueAttrID(XMLTree* tree, XMLAttribute* a, long& counter, Handle& lastRef) {
  const uint16_t type = a->GetType();
  // An ID takes over the value an earlier reference was given, so that reference now has a target.
  // The handle passes to the attribute and lastRef is nulled, or the destructor would dispose it
  // too.
  if (type == kAttID && lastRef) {
    tree->RemoveIDREF(a);
    a->SetValue(lastRef, true);
    lastRef = nullptr;
    tree->InsertIDREF(a);
    return true;
  }
  if (type == kAttIDREF || type == kAttIDREFS) {
    const IDValueSet* ids = tree->GetIDREFS();
    if (ids->CountArrayItems() > 0 && ids->GetAt(0)) {
      Handle v = ValueOf(*ids->GetAt(0));
      if (!v) return false;
      a->SetValue(v, true);
      return true;
    }
    if (lastRef) {
      Handle v = lastRef;
      // HandToHand replaces v with a copy; the original stays in lastRef for a later ID.
      if (HandToHand(&v) != noErr) return false;
      a->SetValue(v, true);
      return true;
    }
  }
  std::string candidate;
  // Counts up past values in use: with kl7 and kl8 taken and the counter at 7, the result is kl9
  // and the counter ends at 10.
  for (;;) {
    candidate = "kl" + std::to_string(counter);
    uint8_t p[256];
    p[0] = uint8_t(candidate.size());
    std::memcpy(p + 1, candidate.data(), candidate.size());
    if (!tree->DupIDREF(U16String(p, U16String::kDefault))) break;
    ++counter;
  }
  Handle v = NewValue(candidate.data(), long(candidate.size()));
  if (!v) return false;
  if (type == kAttID) tree->RemoveIDREF(a);
  a->SetValue(v, true);
  if (type == kAttID) tree->InsertIDREF(a);
  ++counter;
  if (type == kAttIDREF || type == kAttIDREFS) {
    Handle copy = v;
    if (HandToHand(&copy) != noErr) return false;
    if (lastRef) DisposeHandle(lastRef);
    lastRef = copy;
  }
  return true;
}
