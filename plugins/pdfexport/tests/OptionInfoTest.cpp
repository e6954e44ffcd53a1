#include "PdfTestKit.h"
