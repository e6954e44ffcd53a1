#include "SwapTesting.h"
