// The lessons, in their order, as lessons.json at the top of the repository
// lists them: written into the build tree as lessons.inc when CMake configures
// (tests/CMakeLists.txt), so that a test over every lesson follows the registry.
#ifndef TESTS_SUPPORT_LESSONS_H
#define TESTS_SUPPORT_LESSONS_H

#include <ostream>
#include <string>

namespace support {

struct Lesson {
  const char* subsystem;  // the folder of its subsystem
  const char* name;       // its program, and its folder in the subsystem's
  bool key_wait;          // whether the program waits for a key

  // Its folder in the repository: "subsystem/name".
  std::string path() const { return std::string(subsystem) + "/" + name; }
};

// How a test's failure names the lesson.
inline void PrintTo(const Lesson& lesson, std::ostream* out) { *out << lesson.path(); }

inline const Lesson kLessons[] = {
#include "lessons.inc"
};

}  // namespace support

#endif  // TESTS_SUPPORT_LESSONS_H
