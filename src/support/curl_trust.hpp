#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace ferroxctl {

/// Makes every TLS connection `curl` opens trust the process's roots: the
/// platform's (the bundle and directory libcurl was built to read) and, when
/// `extraRootCAFile` is not empty, the roots in that PEM file beside them.
///
/// The roots are read once per process (once per extra file) into one
/// certificate store that every connection of every handle shares. libcurl
/// alone would read the whole platform bundle again for each new connection
/// (its own cache is off as soon as a context callback is set, and it only
/// spans one handle), which costs more CPU than the handshake itself.
/// Verification is unchanged: the peer's chain must end in one of these roots
/// and the host name must match (CURLOPT_SSL_VERIFYPEER/VERIFYHOST as the
/// caller sets them). A platform bundle that cannot be read, or an extra file
/// without a usable root, fails the handshake (CURLE_SSL_CACERT_BADFILE) and
/// is read again by the next one.
///
/// Sets CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_SSL_CTX_FUNCTION and
/// CURLOPT_SSL_CTX_DATA; call it again after curl_easy_reset.
void trustProcessRoots(CURL* curl, const std::string& extraRootCAFile);

/// How many times a trust store has been read from the files so far, for
/// tests that check the roots are not read per connection.
std::size_t trustStoreReads();

}  // namespace ferroxctl
