#pragma once

#include <curl/curl.h>

namespace ferroxctl {

/// A CURLOPT_SSL_CTX_FUNCTION that adds the roots of the PEM file named by
/// the std::string given as CURLOPT_SSL_CTX_DATA to the context's store. curl
/// has loaded the system's roots there already, so both are trusted
/// (CURLOPT_CAINFO would replace the system's instead). A file without a
/// usable root fails the handshake.
CURLcode addExtraRootsToCurlContext(CURL* curl, void* sslCtx, void* pemFile);

}  // namespace ferroxctl
