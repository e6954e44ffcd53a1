#include "Igc/Iqa.h"

extern "C" {
int IqaRunningAutomated = 0;
}
