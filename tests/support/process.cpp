// What running a program means on every platform: its path and environment.
#include "support/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
// Resolves program names to paths, builds the environment for a child process, and undoes the line
// ends of Windows text mode. environment_with filters what own_environment lists and appends the
// caller's entries. as_envp then exposes such a vector as a null-terminated pointer array without
// copying the strings.
extern char** environ;
#endif

namespace support {
namespace {

// The test's own environment, one NAME=value a string.
std::vector<std::string> own_environment() {
  std::vector<std::string> entries;
#ifdef _WIN32
  char* block = GetEnvironmentStringsA();
  // The block is strings laid end to end and closed by an empty one, so each step skips the text
  // and its terminating zero.
  for (const char* entry = block; *entry != '\0'; entry += std::string(entry).size() + 1) {
    if (*entry != '=') {  // "=C:=C:\..." entries are the shell's, not variables
      entries.emplace_back(entry);
    }
  }
  FreeEnvironmentStringsA(block);
#else
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
#endif
  return entries;
}

}  // namespace

std::string program_path(const std::string& name) {
  const bool absolute = !name.empty() && (name[0] == '/' || (name.size() > 2 && name[1] == ':'));
  std::string path = absolute ? name : std::string(PROGRAM_DIR) + "/" + name;
#ifdef _WIN32
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".exe") != 0) {
    path += ".exe";
  }
#endif
  return path;
}

std::string environment_variable(const std::string& name) {
#ifdef _WIN32
  char value[32767];
  const DWORD size = GetEnvironmentVariableA(name.c_str(), value, static_cast<DWORD>(sizeof value));
  return size > 0 && size < sizeof value ? std::string(value, size) : std::string();
#else
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? value : "";
#endif
}

std::string from_text_mode(const std::string& raw) {
#ifdef _WIN32
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // "a\r\nb" becomes "a\nb", while a CR without a following LF is kept by the last branch.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      text += '\n';
      ++i;
    } else if (raw[i] == '\n') {
      text += "[LF without CR]\n";
    } else {
      text += raw[i];
    }
  }
  return text;
#else
  return raw;
#endif
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (const std::string& text : own_environment()) {
    bool replaced = false;
    for (const auto& added : extra) {
      // The comparison includes the '=': adding "A=1" drops "A=0" but keeps "AB=0".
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
    // The pointers lead into the strings' own storage, so the vector must not change while they
    // are in use.
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  return envp;
}

}  // namespace support
