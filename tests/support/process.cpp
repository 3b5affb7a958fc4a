// What running a program means on every platform: its path and environment.
#include "support/process.h"

#include <cstdlib>

#ifndef _WIN32
extern char** environ;
#endif

namespace support {

std::string program_path(const std::string& name) {
  const bool absolute =
      !name.empty() && (name[0] == '/' || (name.size() > 2 && name[1] == ':'));
  return absolute ? name : std::string(PROGRAM_DIR) + "/" + name;
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& added : extra) {
      replaced =
          replaced || text.compare(0, added.find('=') + 1, added, 0, added.find('=') + 1) == 0;
    }
    if (!replaced) {
      result.push_back(text);
    }
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

std::vector<char*> as_envp(std::vector<std::string>& environment) {
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (auto& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  return envp;
}

}  // namespace support
