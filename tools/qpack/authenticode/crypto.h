#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The digests and the signature check that reading an Authenticode signature needs, from the
// platform's own cryptography: OpenSSL's libcrypto, or Windows' CNG (crypto_openssl.cpp,
// crypto_windows.cpp).

enum class DigestKind { Sha1, Sha256, Sha384, Sha512 };

// A digest computed over bytes given piece by piece.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Update(const void* bytes, std::size_t length);
  // The digest of everything given; the object takes nothing more afterwards.
  std::vector<std::uint8_t> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of one run of bytes.
inline std::vector<std::uint8_t> DigestOf(DigestKind kind, const void* bytes, std::size_t length) {
  Digest digest(kind);
  digest.Update(bytes, length);
  return digest.Finish();
}

// Whether `signature` signs `digest` (of `kind`) with the key of `certificate` (an X.509
// certificate in DER): an RSA PKCS #1 v1.5 signature or an ECDSA one (DER, as CMS carries it).
// False as well for a key or certificate the platform cannot read.
bool VerifyDigestSignature(const std::uint8_t* certificate, std::size_t certificateLength, DigestKind kind,
                           const std::vector<std::uint8_t>& digest, const std::uint8_t* signature,
                           std::size_t signatureLength);
