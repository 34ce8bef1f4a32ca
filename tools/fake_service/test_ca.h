// A throwaway certificate authority and a server certificate it signs, made
// in memory at run time so that no private key ever lives in the repository.
//
// The server certificate names 127.0.0.1 and localhost. Keys are EC P-256:
// quick to make and accepted by every TLS stack in use here. Each object owns
// its OpenSSL values; not shared between threads.
//
// Both integers of every certificate's ECDSA signature are at the curve's
// full length (32 bytes): one that is shorter (its value below 2^248, about
// one signature in 128 has one) is signed again. Wine's crypt32, which checks
// the chain in the Windows tests, drops an integer's leading zero bytes as it
// turns the DER signature into the fixed r||s form and does not pad them
// back, so it would refuse such a certificate ("CertGetCertificateChain
// error mask: 0x00000008", not signature valid) that every other verifier
// accepts.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "error/error.h"

namespace varnholt::tools {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

struct TestCertificates {
  KeyPtr ca_key;
  CertPtr ca_cert;
  KeyPtr server_key;
  CertPtr server_cert;

  std::string CaPem() const;
  std::string ServerCertPem() const;
  std::string ServerKeyPem() const;
};

// common_name tells apart two authorities made by one process.
ErrorOr<TestCertificates> MakeTestCertificates(const std::string& common_name = "varnholt test CA");

}  // namespace varnholt::tools
