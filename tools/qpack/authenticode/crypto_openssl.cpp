// Digests and signature checks through OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "crypto.h"

namespace {

const EVP_MD* MessageDigestOf(DigestKind kind) {
  switch (kind) {
    // An unknown DigestKind yields nullptr, so EVP_DigestInit_ex fails and the Digest stays
    // unusable.
    case DigestKind::Sha1: return EVP_sha1();
    case DigestKind::Sha256: return EVP_sha256();
    case DigestKind::Sha384: return EVP_sha384();
    case DigestKind::Sha512: return EVP_sha512();
  }
  return nullptr;
}

}  // namespace

struct Digest::State {
  EVP_MD_CTX* context = nullptr;
};

Digest::Digest(DigestKind kind) : state_(new State) {
  state_->context = EVP_MD_CTX_new();
  // On a failed init the context is null, so Update does nothing and Finish returns empty.
  if (state_->context != nullptr && EVP_DigestInit_ex(state_->context, MessageDigestOf(kind), nullptr) != 1) {
    EVP_MD_CTX_free(state_->context);
    state_->context = nullptr;
  }
}

Digest::~Digest() { EVP_MD_CTX_free(state_->context); }

void Digest::Update(const void* bytes, std::size_t length) {
  if (state_->context != nullptr) EVP_DigestUpdate(state_->context, bytes, length);
}

std::vector<std::uint8_t> Digest::Finish() {
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  // Any failure, or a second Finish after the context is freed, yields an empty digest.
  if (state_->context == nullptr || EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1) return {};
  EVP_MD_CTX_free(state_->context);
  state_->context = nullptr;
  digest.resize(length);
  return digest;
}

bool VerifyDigestSignature(const std::uint8_t* certificate, std::size_t certificateLength, DigestKind kind,
                           const std::vector<std::uint8_t>& digest, const std::uint8_t* signature,
                           std::size_t signatureLength) {
  const unsigned char* at = certificate;
  // d2i_X509 advances the pointer it is given, which is why a copy is passed.
  X509* parsed = d2i_X509(nullptr, &at, static_cast<long>(certificateLength));
  if (parsed == nullptr) return false;
  bool verified = false;
  // X509_get0_pubkey does not pass ownership; the key is freed with `parsed`.
  if (EVP_PKEY* key = X509_get0_pubkey(parsed)) {
    // RSA keys default to PKCS #1 v1.5 padding; an ECDSA signature is checked in its DER form.
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    verified = context != nullptr && EVP_PKEY_verify_init(context) == 1 &&
               EVP_PKEY_CTX_set_signature_md(context, MessageDigestOf(kind)) == 1 &&
               EVP_PKEY_verify(context, signature, signatureLength, digest.data(), digest.size()) == 1;
    EVP_PKEY_CTX_free(context);
  }
  X509_free(parsed);
  return verified;
}
