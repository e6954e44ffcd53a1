// Display helpers the database and the transform cache use.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

void setenginebusy(bool busy);
int32_t getauxfolderid(Handle db);  // the first folder entry: the auxiliary profile folder
int32_t my_reimportpic(int32_t box);
