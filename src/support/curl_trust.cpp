#include "support/curl_trust.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "support/tls_startup.hpp"

namespace ferroxctl {
namespace {

struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// The store for one extra file, read on the first handshake that needs it.
// Entries live as long as the process: handles point at them.
struct SharedStore {
  std::string extraRootCAFile;
  std::mutex mutex;
  std::unique_ptr<X509_STORE, StoreFree> store;
};

std::atomic<std::size_t> reads{0};

std::unique_ptr<X509_STORE, StoreFree> readStore(const std::string& extraRootCAFile) {
  ++reads;
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  if (!store) return nullptr;
  // The locations libcurl itself would load for a verified peer.
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  bool ok = true;
  if (curl->cainfo && X509_STORE_load_file(store.get(), curl->cainfo) != 1) ok = false;
  if (ok && curl->capath && X509_STORE_load_path(store.get(), curl->capath) != 1) ok = false;
  if (ok && !extraRootCAFile.empty() &&
      X509_STORE_load_file(store.get(), extraRootCAFile.c_str()) != 1)
    ok = false;
  // A failed read leaves its reasons in this thread's error queue, where
  // libcurl would take them for the handshake's.
  ERR_clear_error();
  if (!ok) return nullptr;
  // The flags libcurl sets on a store it fills itself.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

SharedStore& storeFor(const std::string& extraRootCAFile) {
  static std::mutex mutex;
  // Never destroyed: a handle kept in a static may still connect at exit.
  static auto* stores = new std::map<std::string, std::unique_ptr<SharedStore>>();
  std::lock_guard lock(mutex);
  auto& entry = (*stores)[extraRootCAFile];
  if (!entry) {
    entry = std::make_unique<SharedStore>();
    entry->extraRootCAFile = extraRootCAFile;
  }
  return *entry;
}

// Runs after libcurl has set up the new connection's context (with an empty
// store, as no locations are given) and puts the shared store in its place.
CURLcode installSharedStore(CURL*, void* sslCtx, void* data) {
  auto& shared = *static_cast<SharedStore*>(data);
  X509_STORE* store = nullptr;
  {
    std::lock_guard lock(shared.mutex);
    if (!shared.store) shared.store = readStore(shared.extraRootCAFile);
    store = shared.store.get();
  }
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslCtx), store);
  return CURLE_OK;
}

}  // namespace

void trustProcessRoots(CURL* curl, const std::string& extraRootCAFile) {
  completeTlsStartup();
  curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installSharedStore);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &storeFor(extraRootCAFile));
}

std::size_t trustStoreReads() { return reads; }

}  // namespace ferroxctl
