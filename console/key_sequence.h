// How many bytes one key press sends.
#ifndef CONSOLE_KEY_SEQUENCE_H
#define CONSOLE_KEY_SEQUENCE_H

#include <cstddef>

namespace console {

// True when `bytes` hold one whole key press: a plain or UTF-8 character, an
// escape sequence (arrows, function keys) or Alt with a character. A key that
// goes wrong midway is complete at the byte that shows it.
bool key_complete(const unsigned char* bytes, std::size_t length);

}  // namespace console

#endif  // CONSOLE_KEY_SEQUENCE_H
