#include "commands/utils/password.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdint>
#include <utility>

namespace ferroxctl {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";

// A uniform number below `bound`, by rejection so no value is favoured.
Result<std::uint32_t> randomBelow(std::uint32_t bound) {
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
  while (true) {
    std::uint32_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1)
      return fail("Failed to generate a password: the secure random source failed: {}",
                  ERR_error_string(ERR_get_error(), nullptr));
    if (v < limit) return v % bound;
  }
}

// Fisher-Yates over the first `n` places: afterwards they hold a random
// selection of the pool in random order.
Result<void> shuffleFirst(std::string& pool, std::size_t n) {
  for (std::size_t i = 0; i < n && i + 1 < pool.size(); ++i) {
    auto j = randomBelow(static_cast<std::uint32_t>(pool.size() - i));
    if (!j) return std::unexpected(j.error());
    std::swap(pool[i], pool[i + *j]);
  }
  return {};
}

}  // namespace

Result<std::string> GenerateKELPassword() {
  std::string digits(kDigits), letters(kLetters);
  if (auto r = shuffleFirst(digits, 10); !r) return std::unexpected(r.error());
  if (auto r = shuffleFirst(letters, 21); !r) return std::unexpected(r.error());
  std::string password = digits.substr(0, 10) + letters.substr(0, 21);
  if (auto r = shuffleFirst(password, password.size()); !r) return std::unexpected(r.error());
  return password + "#";
}

}  // namespace ferroxctl
