/*
 * Makes the per-launch key from the kernel's random source and checks a presented key against it.
 * The generator repeats until all 32 bytes arrive, then writes each byte as two hex digits.
 */
#include "ipc/launch_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>

namespace quirelle {

Result<std::string> make_launch_key() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked, so each pass continues from `filled`; EINTR
    // retries and any other error gives up.
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(ErrorCode::unavailable, "the system's random source is not available");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 0xf]);
  }
  return key;
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Every byte's difference is folded into `diff`, with no early exit; only the length check
  // returns early.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace quirelle
