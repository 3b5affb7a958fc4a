// Captures what a piece of code writes to std::cout.
#ifndef TESTS_SUPPORT_CAPTURE_STDOUT_H
#define TESTS_SUPPORT_CAPTURE_STDOUT_H

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace support {

// Redirects std::cout into a string buffer while an object lives; the destructor restores the
// earlier buffer, so nested captures must end in reverse order.
class CaptureStdout {
 public:
  CaptureStdout() : previous_(std::cout.rdbuf(captured_.rdbuf())) {}
  ~CaptureStdout() { std::cout.rdbuf(previous_); }
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  // Declared before previous_, because the constructor's initializer for that member already uses
  // this buffer.
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace support

#endif  // TESTS_SUPPORT_CAPTURE_STDOUT_H
