#include "servis/server_trust.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "support/files.hpp"
#include "support/openssl_ptr.hpp"

namespace ferroxctl {
namespace {

using Store = OpenSslPtr<X509_STORE, X509_STORE_free>;
using StoreCtx = OpenSslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;
using Bio = OpenSslPtr<BIO, BIO_free>;
struct CertStackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
using CertStack = std::unique_ptr<STACK_OF(X509), CertStackFree>;

std::atomic<std::size_t> bundleReads{0};

// Every certificate of a PEM text, in order; anything else in it is skipped.
CertStack certificates(std::string_view pem) {
  CertStack certs(sk_X509_new_null());
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!certs || !bio) return certs;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
    if (sk_X509_push(certs.get(), cert) == 0) X509_free(cert);
  // The end of the text leaves a "no start line" behind.
  ERR_clear_error();
  return certs;
}

// "[::1]" as the address it names; any other host as it is.
std::string_view unbracketed(std::string_view host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

void addAll(X509_STORE* store, STACK_OF(X509) * certs) {
  for (int i = 0; i < sk_X509_num(certs); ++i) X509_STORE_add_cert(store, sk_X509_value(certs, i));
  // A certificate the store already holds is no fault.
  ERR_clear_error();
}

bool exists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && std::filesystem::exists(path, ignored);
}

}  // namespace

class ServerTrust {
 public:
  explicit ServerTrust(TrustLocations where) : where_(std::move(where)), store_(X509_STORE_new()) {}

  Result<void> Open() {
    if (!store_) return fail("cannot make a store for the trusted root certificates");
    if (!where_.certDir.empty()) {
      X509_LOOKUP* dir = X509_STORE_add_lookup(store_.get(), X509_LOOKUP_hash_dir());
      if (!dir || X509_LOOKUP_add_dir(dir, where_.certDir.c_str(), X509_FILETYPE_PEM) != 1)
        return fail("cannot look up trusted root certificates in {}", where_.certDir);
    }
    if (!where_.extraRootCAFile.empty()) {
      auto pem = readFile(where_.extraRootCAFile);
      if (!pem) return wrap(pem.error(), "reading the trusted root certificate: {}");
      auto roots = certificates(*pem);
      if (sk_X509_num(roots.get()) == 0)
        return fail("reading the trusted root certificate: no certificate in {}",
                    where_.extraRootCAFile);
      extraStore_.reset(X509_STORE_new());
      if (!extraStore_) return fail("cannot make a store for the trusted root certificates");
      addAll(store_.get(), roots.get());
      addAll(extraStore_.get(), roots.get());
    } else if (!exists(where_.certDir) && !exists(where_.certFile)) {
      return fail("no trusted root certificates found");
    }
    return {};
  }

  Result<void> Check(std::string_view leafPem, std::string_view chainPem, std::string_view host) {
    auto leaf = certificates(leafPem);
    if (sk_X509_num(leaf.get()) == 0) return fail("the server presented no certificate");
    const std::string name(unbracketed(host));
    if (name.empty()) return fail("no server name to check the certificate against");
    auto chain = certificates(chainPem);
    int error = verifyChain(sk_X509_value(leaf.get(), 0), chain.get(), name);
    if (error != X509_V_OK) {
      // The directory may lack what the bundle holds (or be missing): no
      // server is refused before the whole platform set has been tried.
      std::call_once(bundleAdded_, [this] { addBundle(); });
      error = verifyChain(sk_X509_value(leaf.get(), 0), chain.get(), name);
    }
    ERR_clear_error();
    if (error != X509_V_OK)
      return fail("the certificate of {} is not trusted: {}", name,
                  X509_verify_cert_error_string(error));
    return {};
  }

 private:
  // A chain must end at a self-signed root of the whole store. Only the
  // deployment's own roots may also end it where they stand (an intermediate
  // given as the root, as gRPC's own check allowed); a platform certificate
  // never does, so one that is no root vouches for nothing above it.
  int verifyChain(X509* leaf, STACK_OF(X509) * intermediates, const std::string& name) const {
    int error = verify(store_.get(), leaf, intermediates, name, 0);
    if (error != X509_V_OK && extraStore_ &&
        verify(extraStore_.get(), leaf, intermediates, name, X509_V_FLAG_PARTIAL_CHAIN) ==
            X509_V_OK)
      return X509_V_OK;
    return error;
  }

  // The checks of a TLS client: chain to a root of `store`, validity,
  // purpose and trust of a TLS server, and the host name or address.
  static int verify(X509_STORE* store, X509* leaf, STACK_OF(X509) * intermediates,
                    const std::string& name, unsigned long flags) {
    StoreCtx ctx(X509_STORE_CTX_new());
    if (!ctx || X509_STORE_CTX_init(ctx.get(), store, leaf, intermediates) != 1 ||
        X509_STORE_CTX_set_default(ctx.get(), "ssl_server") != 1)
      return X509_V_ERR_UNSPECIFIED;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    if (flags != 0) X509_VERIFY_PARAM_set_flags(param, flags);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1 &&
        X509_VERIFY_PARAM_set1_host(param, name.data(), name.size()) != 1)
      return X509_V_ERR_HOSTNAME_MISMATCH;
    if (X509_verify_cert(ctx.get()) == 1) return X509_V_OK;
    int error = X509_STORE_CTX_get_error(ctx.get());
    return error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
  }

  // The bundle's certificates join the store one by one, each under the
  // store's own lock, as checks on gRPC's other threads may be looking
  // certificates up in it meanwhile (loading the file through OpenSSL would
  // add a lookup method to the store, which takes no lock).
  void addBundle() {
    auto pem = readFile(where_.certFile);
    if (!pem) return;
    ++bundleReads;
    addAll(store_.get(), certificates(*pem).get());
  }

  const TrustLocations where_;
  const Store store_;
  // The deployment's roots alone, when it names any.
  Store extraStore_;
  std::once_flag bundleAdded_;
};

TrustLocations TrustLocations::platform(std::string extraRootCAFile) {
  return {X509_get_default_cert_dir(), X509_get_default_cert_file(), std::move(extraRootCAFile)};
}

Result<ServerTrust*> serverTrust(const TrustLocations& where) {
  static std::mutex mutex;
  // Never destroyed: a channel kept in a static may still connect at exit.
  static auto* trusts = new std::map<TrustLocations, std::unique_ptr<ServerTrust>>();
  std::lock_guard lock(mutex);
  if (auto found = trusts->find(where); found != trusts->end()) return found->second.get();
  auto trust = std::make_unique<ServerTrust>(where);
  if (auto opened = trust->Open(); !opened) return std::unexpected(opened.error());
  ServerTrust* made = trust.get();
  trusts->emplace(where, std::move(trust));
  return made;
}

Result<void> checkServer(ServerTrust& trust, std::string_view leafPem, std::string_view chainPem,
                         std::string_view host) {
  return trust.Check(leafPem, chainPem, host);
}

std::size_t platformBundleReads() { return bundleReads; }

}  // namespace ferroxctl
