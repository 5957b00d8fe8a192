/*
 * Makes throwaway X.509 certificates with fresh P-256 keys, either self-signed or signed by an
 * earlier result. issueCertificate fills in the certificate field by field, adds the extensions
 * through addExtension, signs last and returns everything as PEM text. An issuer is passed as that
 * same PEM text and parsed again on each call, so chains are built by handing one result to the
 * next call. Failed steps that go through check end in an exception.
 */
#include "testing/test_pki.hpp"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "support/openssl_ptr.hpp"

namespace ferroxtest {
namespace {

using Key = ferroxctl::OpenSslPtr<EVP_PKEY, EVP_PKEY_free>;
using Cert = ferroxctl::OpenSslPtr<X509, X509_free>;
using Bio = ferroxctl::OpenSslPtr<BIO, BIO_free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The BIO reads straight from the string's memory without copying it, so `pem` must outlive the
// BIO.
Bio readable(const std::string& pem) { return Bio(BIO_new_mem_buf(pem.data(), int(pem.size()))); }

// The data pointer belongs to the BIO, so the bytes are copied out before the BIO is freed.
std::string drained(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, std::size_t(n));
}

// The context names both certificates because the key identifier values are computed from them:
// "hash" from the subject's key, "keyid" from the issuer's.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext && X509_add_ext(cert, ext, -1) == 1, "extension");
  // X509_add_ext stored a copy, so this one is still owned here.
  X509_EXTENSION_free(ext);
}

std::string altNames(const CertProfile& profile) {
  std::string names;
  for (const auto& dns : profile.dnsNames) names += (names.empty() ? "" : ",") + ("DNS:" + dns);
  for (const auto& ip : profile.ipNames) names += (names.empty() ? "" : ",") + ("IP:" + ip);
  return names;
}

}  // namespace

Issued issueCertificate(const CertProfile& profile, const Issued* issuer) {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  Cert cert(X509_new());
  check(cert && X509_set_version(cert.get(), X509_VERSION_3) == 1, "version");
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clearing the top bit (0xff becomes 0x7f) keeps the serial within 16 bytes in DER, which would
  // otherwise put a zero byte in front.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  check(bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())), "serial");
  BN_free(bn);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(profile.commonName.c_str()), -1,
                             -1, 0);
  // Days become seconds from now: the default -1 gives -86400, so the certificate is already valid
  // when made.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), long(profile.validFromDays) * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(profile.validToDays) * 86400);
  check(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");

  Cert issuerCert;
  Key issuerKey;
  if (issuer) {
    issuerCert.reset(PEM_read_bio_X509(readable(issuer->certPem).get(), nullptr, nullptr, nullptr));
    issuerKey.reset(
        PEM_read_bio_PrivateKey(readable(issuer->keyPem).get(), nullptr, nullptr, nullptr));
    check(issuerCert && issuerKey, "issuer");
  }
  // A self-signed certificate is its own signer, so its subject name and public key must be set
  // before this point.
  X509* signer = issuer ? issuerCert.get() : cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer name");
  // The subject key identifier goes in first, because a self-signed certificate's authority key
  // identifier is taken from it.
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (profile.ca) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage,
                 profile.forClients ? "clientAuth" : "serverAuth");
  }
  if (auto names = altNames(profile); !names.empty())
    addExtension(cert.get(), signer, NID_subject_alt_name, names);
  // The signature covers all the fields and extensions, so nothing may be changed after it.
  check(X509_sign(cert.get(), issuer ? issuerKey.get() : key.get(), EVP_sha256()) > 0, "sign");

  Issued out;
  Bio certOut(BIO_new(BIO_s_mem())), keyOut(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(certOut.get(), cert.get()) == 1, "write certificate");
  check(
      PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
      "write key");
  out.certPem = drained(certOut.get());
  out.keyPem = drained(keyOut.get());
  // Padded to eight digits, as hashed directory lookups expect: 0x1a2b becomes "00001a2b".
  out.subjectHash = fmt::format("{:08x}", X509_subject_name_hash(cert.get()));
  return out;
}

}  // namespace ferroxtest
