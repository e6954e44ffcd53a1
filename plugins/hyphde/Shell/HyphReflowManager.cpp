/*
 * Prepares the engine for the current document before each word is hyphenated. MaintainFlow reads
 * the document's exception setting, lets a language change run a sample word through the engine,
 * and then picks the exception file names. The previous values are updated last, because both
 * steps compare against them to skip work when nothing changed.
 */
#include "HyphReflowManager.h"

#include "glue/HostFunctions.h"
#include "hyphde/DhHyph.h"

namespace {
HyphReflowManager* sHyphReflowManager = nullptr;
}  // namespace

HyphReflowManager* GetHyphReflowManager() {
  if (!sHyphReflowManager) sHyphReflowManager = new HyphReflowManager;
  return sHyphReflowManager;
}

void DestroyHyphReflowManager() {
  delete sHyphReflowManager;
  sHyphReflowManager = nullptr;
}

int32_t HyphReflowManager::MaintainFlow(int16_t language) {
  int16_t number = -1;
  ad::addoc_507(&number);
  int32_t result = 0;
  if (number < 0) {
    dict::exfile[0] = '+';
    dict::exfile[1] = 0;
  } else {
    const int32_t document = ad::addoc_4677(number);
    int16_t setting = 0;
    result = ad::adtext_1977(document, &setting);
    if (result == 0) {
      fExcSetting = setting;
      fLanguage = language;
      InitializeLanguage();
      SetHyphExceptionFile(setting);
    }
  }
  fPrevExcSetting = fExcSetting;
  fPrevLanguage = fLanguage;
  return result;
}

void HyphReflowManager::InitializeLanguage() {
  if (fLanguage == fPrevLanguage) return;
  static const unsigned char word[] = "schnellauf";
  // The caller has already set these for its own word, so they are kept across the sample run,
  // which needs 9 and 10 for its ten letters.
  const int afc = dict::afc, alc = dict::alc, eol = dict::eol;
  dict::afc = 0;
  dict::alc = 9;
  dict::eol = 10;
  dict::DHYPH(word, fLanguage);
  dict::afc = afc;
  dict::alc = alc;
  dict::eol = eol;
}

bool HyphReflowManager::NeedToSwitch() const {
  return fExcSetting != fPrevExcSetting || fPrevLanguage != fLanguage;
}

void HyphReflowManager::SetHyphExceptionFile(int16_t setting) {
  if (!NeedToSwitch()) return;
  if (setting == 10 || setting == 11) {
    dict::exfile[0] = '=';
    dict::exfile[1] = '+';
    dict::exfile[2] = 0;
  } else if (setting == 12) {
    dict::exfile[0] = '+';
    dict::exfile[1] = 0;
  }
}
