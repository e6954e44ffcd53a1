#include "CmTestKit.h"
