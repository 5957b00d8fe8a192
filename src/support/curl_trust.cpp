#include "support/curl_trust.hpp"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace ferroxctl {

CURLcode addExtraRootsToCurlContext(CURL*, void* sslCtx, void* pemFile) {
  const auto* file = static_cast<const std::string*>(pemFile);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
  return X509_STORE_load_file(store, file->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace ferroxctl
