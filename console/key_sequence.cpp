#include "console/key_sequence.h"

namespace console {
namespace {

constexpr unsigned char kEscape = 0x1B;

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// Bytes of the UTF-8 character that starts with `lead`; 1 for ASCII and for a
// byte that cannot start a character.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2U && lead <= 0xDFU) {
    return 2;
  }
  if (lead >= 0xE0U && lead <= 0xEFU) {
    return 3;
  }
  if (lead >= 0xF0U && lead <= 0xF4U) {
    return 4;
  }
  return 1;
}

bool character_complete(const unsigned char* bytes, std::size_t length) {
  if (length == 0) {
    return false;
  }
  const std::size_t needed = utf8_length(bytes[0]);
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(bytes[i])) {
      return true;  // broken character: it ends here
    }
  }
  return length >= needed;
}

// Control Sequence Introducer: ESC [ parameters... final byte (0x40 to 0x7E).
// The Linux console sends its F1 to F5 as ESC [ [ and one letter.
bool csi_complete(const unsigned char* bytes, std::size_t length) {
  if (length < 3) {
    return false;
  }
  if (bytes[2] == '[') {
    return length >= 4;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (bytes[i] >= 0x40U && bytes[i] <= 0x7EU) {
      return true;
    }
    if (bytes[i] < 0x20U || bytes[i] > 0x7EU) {
      return true;  // not part of a sequence: it ends here
    }
  }
  return false;
}

}  // namespace

bool key_complete(const unsigned char* bytes, std::size_t length) {
  if (length == 0) {
    return false;
  }
  if (bytes[0] != kEscape) {
    return character_complete(bytes, length);
  }
  if (length == 1) {
    return false;  // Escape alone, or the start of a sequence
  }
  if (bytes[1] == '[') {
    return csi_complete(bytes, length);
  }
  if (bytes[1] == 'O') {
    return length >= 3;  // ESC O and one letter: F1 to F4, keypad
  }
  return character_complete(bytes + 1, length - 1);  // Alt and a character
}

}  // namespace console
