/*
 * Makes a key and a self-signed authority certificate, then a second key and a server certificate
 * signed with the first, and writes them as PEM on request. One function builds both certificates:
 * it fills in the fields, adds the extensions and only then signs, since the signature covers them
 * all. Failures while making them come back as errors carrying OpenSSL's text; the PEM methods
 * return an empty string instead.
 */
#include "tools/fake_service/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace varnholt::tools {
namespace {

Error OpenSslError(const std::string& what) {
  // Takes the oldest entry off this thread's error queue; later entries stay there. A code of 0
  // means the queue was empty, and the default text stands.
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return Error(what + ": " + text);
}

ErrorOr<KeyPtr> MakeKey() {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return OpenSslError("make key");
  return key;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context lets OpenSSL work out values from the certificates: "hash" reads the subject's
  // public key, and "keyid" copies the issuer's subject key identifier. Both must be in place
  // before the call.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed whether or not adding it worked.
  X509_EXTENSION_free(extension);
  return added;
}

// Whether both integers of cert's ECDSA signature have the full length of
// signer_key's curve; false for any other signature.
bool HasFullLengthSignature(const X509* cert, const EVP_PKEY* signer_key) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert);
  if (signature == nullptr) return false;
  // d2i_ECDSA_SIG moves this pointer forward; the bytes still belong to the certificate.
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> parsed(
      d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature)), ECDSA_SIG_free);
  if (!parsed) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(parsed.get(), &r, &s);
  // For P-256 this is (256 + 7) / 8 = 32. BN_num_bytes leaves out leading zero bytes, so a value
  // below 2^248 counts 31 or fewer.
  const int full = (EVP_PKEY_get_bits(signer_key) + 7) / 8;
  return BN_num_bytes(r) == full && BN_num_bytes(s) == full;
}

// Signatures made before one with both integers at full length is found:
// each try falls short with a chance of about 1 in 128.
constexpr int kSignatureTries = 64;

// issuer/issuer_key null: self-signed.
ErrorOr<CertPtr> MakeCert(EVP_PKEY* key, const std::string& common_name, long serial, X509* issuer,
                          EVP_PKEY* issuer_key, bool is_ca) {
  // issuer and issuer_key go together: with the issuer alone, the certificate would bear its name
  // but be signed with the subject's own key.
  CertPtr cert(X509_new());
  if (!cert) return OpenSslError("make certificate");
  X509* c = cert.get();
  // The field counts from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  // Valid from an hour ago, which tolerates a clock running somewhat behind, until seven days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 7L * 24 * 3600);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  X509* signer = issuer != nullptr ? issuer : c;
  // The subject must be filled in by now, because a self-signed certificate copies its own name
  // here.
  X509_set_issuer_name(c, X509_get_subject_name(signer));
  bool extended = is_ca ? AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE") &&
                              AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
                              AddExtension(c, signer, NID_subject_key_identifier, "hash")
                        : AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE") &&
                              AddExtension(c, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
                              AddExtension(c, signer, NID_ext_key_usage, "serverAuth") &&
                              AddExtension(c, signer, NID_authority_key_identifier, "keyid");
  if (!extended) return OpenSslError("certificate extensions");
  EVP_PKEY* signer_key = issuer_key != nullptr ? issuer_key : key;
  // Each signature is new (ECDSA draws a fresh nonce), so a short one is
  // simply made again.
  for (int tries = 0; tries < kSignatureTries; ++tries) {
    if (X509_sign(c, signer_key, EVP_sha256()) == 0) return OpenSslError("sign certificate");
    if (HasFullLengthSignature(c, signer_key)) return cert;
  }
  return Error("sign certificate: no full-length signature in " + std::to_string(kSignatureTries) + " tries");
}

template <typename Writer>
std::string ToPem(Writer write) {
  // The bytes belong to the BIO, so they are copied into the string before it is freed on return.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || !write(bio.get())) return {};
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::string TestCertificates::CaPem() const {
  return ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, ca_cert.get()) == 1; });
}

std::string TestCertificates::ServerCertPem() const {
  return ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, server_cert.get()) == 1; });
}

std::string TestCertificates::ServerKeyPem() const {
  return ToPem([&](BIO* bio) {
    // With no cipher given, the key is written unencrypted and can be read without a passphrase.
    return PEM_write_bio_PrivateKey(bio, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

ErrorOr<TestCertificates> MakeTestCertificates(const std::string& common_name) {
  TestCertificates made;
  made.ca_key = TRY(MakeKey());
  made.ca_cert = TRY(MakeCert(made.ca_key.get(), common_name, 1, nullptr, nullptr, true));
  made.server_key = TRY(MakeKey());
  // The authority must be finished first, as its name and key identifier are copied into this
  // certificate. common_name reaches only the authority; the server's name is fixed.
  made.server_cert = TRY(MakeCert(made.server_key.get(), "127.0.0.1", 2, made.ca_cert.get(), made.ca_key.get(), false));
  return made;
}

}  // namespace varnholt::tools
