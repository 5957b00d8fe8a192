/*
 * Initialises OpenSSL early without its configuration file and loads that file later on demand,
 * with the deferred flag telling the second step whether the first one ran.
 */
#include "support/tls_startup.hpp"

#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <atomic>
#include <mutex>

namespace ferroxctl {
namespace {

std::atomic<bool> deferred{false};

}  // namespace

void deferTlsStartup() {
  deferred = true;
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

void completeTlsStartup() {
  if (!deferred) return;
  static std::once_flag once;
  // Concurrent callers wait here until the load has finished.
  std::call_once(once, [] {
    (void)CONF_modules_load_file(nullptr, nullptr,
                                 CONF_MFLAGS_DEFAULT_SECTION | CONF_MFLAGS_IGNORE_MISSING_FILE);
  });
}

}  // namespace ferroxctl
