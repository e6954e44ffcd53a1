// The link's dialog procedures, registered on its private callback codes.
#pragma once

#include <cstdint>

struct fdwapparamrec;

int32_t WAP_MissingFontsDialog(fdwapparamrec* r);
