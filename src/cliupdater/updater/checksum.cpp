/*
 * Computes SHA-256 digests with OpenSSL and returns them as hexadecimal text. Sha256 takes data in
 * pieces and can report a digest in between, while Sha256OfFile feeds a context of its own
 * straight from the file in pieces of up to 64 KiB. Both paths end in finish().
 */
#include "cliupdater/updater/checksum.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace ferroxctl::updater {
namespace {

using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The high half of a byte comes first: 0xa7 becomes "a7".
std::string hex(const unsigned char* digest, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0xf];
  }
  return out;
}

// The context takes no further data after this unless it is initialized again.
std::string finish(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx, digest, &size);
  return hex(digest, size);
}

}  // namespace

// Defined here so that the header does not need OpenSSL.
struct Sha256::Context {
  DigestContext ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

Sha256::Sha256() : ctx_(new Context) { EVP_DigestInit_ex(ctx_->ctx.get(), EVP_sha256(), nullptr); }

Sha256::~Sha256() { delete ctx_; }

void Sha256::update(std::string_view data) {
  EVP_DigestUpdate(ctx_->ctx.get(), data.data(), data.size());
}

std::string Sha256::hex() const {
  // Finishing consumes the context: finish a copy.
  DigestContext copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_MD_CTX_copy_ex(copy.get(), ctx_->ctx.get());
  return finish(copy.get());
}

std::string Sha256Hex(std::string_view data) {
  Sha256 digest;
  digest.update(data);
  return digest.hex();
}

Result<std::string> Sha256OfFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open {}: {}", path, std::strerror(errno));
  DigestContext ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  char buf[1 << 16];
  while (true) {
    ssize_t n = read(fd, buf, sizeof buf);
    // A signal interrupted the read before data arrived, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which may overwrite errno.
      auto e = fail("read {}: {}", path, std::strerror(errno));
      close(fd);
      return e;
    }
    // Only 0 means the end of the file; a short read just goes round again.
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
  }
  close(fd);
  return finish(ctx.get());
}

}  // namespace ferroxctl::updater
