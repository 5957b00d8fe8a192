/*
 * Wraps OpenSSL's block coder, which works in whole groups of 3 bytes and 4 characters, with the
 * length, alphabet and fill handling it leaves to its caller.
 */
#include "support/base64.hpp"

#include <openssl/evp.h>

#include <cctype>

namespace ferroxctl {

std::string base64Encode(std::string_view bytes) {
  // Each started group of 3 bytes takes 4 characters: 4 bytes give 4 * (6 / 3) = 8. The NUL that
  // EVP_EncodeBlock adds lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t fill = 0;
  while (fill < 2 && fill < text.size() && text[text.size() - 1 - fill] == '=') ++fill;
  // Checked here because EVP_DecodeBlock skips leading whitespace and so would accept such text.
  for (std::size_t i = 0; i < text.size() - fill; ++i) {
    const char c = text[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')) return std::nullopt;
  }
  std::string out(3 * (text.size() / 4), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // The decoder counts fill as zero bytes: "QQ==" gives 3 bytes, of which 3 - 2 = 1 is kept.
  out.resize(static_cast<std::size_t>(n) - fill);
  return out;
}

}  // namespace ferroxctl
