#include "carbonlite/Dialogs.h"

#include <array>

#include "carbonlite/TextUtils.h"

namespace {
std::array<std::string, 4>& Texts() {
  static std::array<std::string, 4> texts;
  return texts;
}
}  // namespace

void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3) {
  ConstStr255Param p[4] = {param0, param1, param2, param3};
  for (int i = 0; i < 4; ++i)
    if (p[i]) Texts()[size_t(i)] = std::string(cl::PView(p[i]));
}

namespace cl {
std::string ParamTextOf(int n) { return n >= 0 && n < 4 ? Texts()[size_t(n)] : std::string(); }
}  // namespace cl
