#include "tools/fake_service/test_ca.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace varnholt::tools {
namespace {

// The two INTEGERs of the ECDSA signature in a certificate's PEM, as the
// bytes of their DER contents; read by hand, as a verifier that trusts no
// library's view of them would.
std::vector<std::string> SignatureIntegers(const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  if (!cert) return {};
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, cert.get());
  const std::string der(reinterpret_cast<const char*>(ASN1_STRING_get0_data(signature)),
                        static_cast<std::size_t>(ASN1_STRING_length(signature)));
  // SEQUENCE { INTEGER r, INTEGER s }: short lengths only, for P-256.
  if (der.size() < 2 || der[0] != 0x30 || static_cast<unsigned char>(der[1]) != der.size() - 2) return {};
  std::vector<std::string> integers;
  for (std::size_t at = 2; at + 2 <= der.size();) {
    const std::size_t length = static_cast<unsigned char>(der[at + 1]);
    if (der[at] != 0x02 || at + 2 + length > der.size()) return {};
    integers.push_back(der.substr(at + 2, length));
    at += 2 + length;
  }
  return integers;
}

// Wine's crypt32 checks these certificates in the Windows tests and refuses
// one whose signature holds an integer shorter than 32 bytes. Such an integer
// comes about once in 128 signatures, so a thousand pairs of certificates
// without the guard would all pass only once in some six million runs.
TEST(TestCaTest, EverySignatureIntegerIsFullLength) {
  for (int i = 0; i < 1000; ++i) {
    auto made = MakeTestCertificates();
    ASSERT_FALSE(made.IsError()) << made.GetError().Text();
    const TestCertificates& certificates = made.Value();
    for (const std::string& pem : {certificates.CaPem(), certificates.ServerCertPem()}) {
      const std::vector<std::string> integers = SignatureIntegers(pem);
      ASSERT_EQ(integers.size(), 2u) << pem;
      for (const std::string& integer : integers) {
        // 32 bytes of value: a first byte from 01 to 7f, or 00 before one of 80 or more.
        const bool plain = integer.size() == 32 && integer[0] != 0 && static_cast<unsigned char>(integer[0]) < 0x80;
        const bool signed_zero =
            integer.size() == 33 && integer[0] == 0 && static_cast<unsigned char>(integer[1]) >= 0x80;
        ASSERT_TRUE(plain || signed_zero) << "an integer of " << integer.size() << " bytes in\n" << pem;
      }
    }
    // Signed again or not, each signature still verifies.
    ASSERT_EQ(X509_verify(certificates.ca_cert.get(), certificates.ca_key.get()), 1);
    ASSERT_EQ(X509_verify(certificates.server_cert.get(), certificates.ca_key.get()), 1);
  }
}

}  // namespace
}  // namespace varnholt::tools
