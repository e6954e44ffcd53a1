#include "carbonlite/OpenURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace cl {
namespace {

bool AllowedScheme(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
  const std::string_view l(lower);
  return l.starts_with("http:") || l.starts_with("https:") || l.starts_with("file:");
}

}  // namespace

OSStatus OpenURL(const std::string& url) {
  // The scheme test also keeps the URL from reading as an option of the opener.
  if (!AllowedScheme(url) || url.find('\0') != std::string::npos) return -50;
  const char* env = std::getenv("VF_URL_OPENER");
  std::string opener = env && *env ? env : "xdg-open";
  std::string arg = url;
  char* argv[] = {opener.data(), arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return -43;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -36;
  }
  // glibc's posix_spawnp reports an exec failure as exit 127 of the child.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  return -36;
}

}  // namespace cl
