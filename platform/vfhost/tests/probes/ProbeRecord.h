// The record the tests send the probes with ADCB_HANDLECOMMAND.
#pragma once

#include "glue/ADRecords.h"

struct ProbeCommand {
  ADCallbackHeader header;
  int32_t value;     // out: what the probe's command answered
  int16_t resFile;   // out: the probe's resource file reference
  int32_t argument;  // in
};
