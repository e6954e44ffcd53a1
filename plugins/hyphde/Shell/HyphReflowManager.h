// Keeps the engine's language and exception-file choice in step with the
// current document.
#pragma once

#include <cstdint>

class HyphReflowManager {
 public:
  HyphReflowManager() = default;
  // Each hyphenation call: reads the current document's exception setting;
  // answers the host's result (0 without a document).
  int32_t MaintainFlow(int16_t language);
  void InitializeLanguage();
  bool NeedToSwitch() const;
  void SetHyphExceptionFile(int16_t setting);

  int16_t fExcSetting = -1;
  int16_t fPrevExcSetting = -1;
  int16_t fPrevLanguage = -1;
  int16_t fLanguage = -1;
};

HyphReflowManager* GetHyphReflowManager();
void DestroyHyphReflowManager();
