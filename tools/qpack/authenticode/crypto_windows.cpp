// Digests and signature checks through Windows' CNG, the certificate read by CryptoAPI.
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <cstring>

#include "crypto.h"
#include "der.h"

namespace {

const wchar_t* AlgorithmOf(DigestKind kind) {
  switch (kind) {
    case DigestKind::Sha1: return BCRYPT_SHA1_ALGORITHM;
    case DigestKind::Sha256: return BCRYPT_SHA256_ALGORITHM;
    case DigestKind::Sha384: return BCRYPT_SHA384_ALGORITHM;
    case DigestKind::Sha512: return BCRYPT_SHA512_ALGORITHM;
  }
  // Reached only for a value outside the enum.
  return BCRYPT_SHA256_ALGORITHM;
}

// Non-negative NTSTATUS values mean success, as with NT_SUCCESS.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// An ECDSA signature as CNG takes it: r and s as unsigned numbers of the key's size, one after
// the other, from CMS's DER SEQUENCE of two INTEGERs. Empty when the signature is malformed.
std::vector<std::uint8_t> EcdsaSignatureForCng(const std::uint8_t* signature, std::size_t length,
                                               std::size_t numberSize) {
  DerReader outer(signature, length);
  DerElement sequence, r, s;
  if (!outer.Next(sequence) || !sequence.Is(DER_SEQUENCE)) return {};
  DerReader numbers(sequence);
  if (!numbers.Next(r) || !r.Is(DER_INTEGER) || !numbers.Next(s) || !s.Is(DER_INTEGER)) return {};
  // Each number is right-aligned and zero-padded in its half.
  std::vector<std::uint8_t> out(2 * numberSize, 0);
  std::size_t half = 0;
  for (const DerElement* number : {&r, &s}) {
    const std::uint8_t* digits = number->content;
    std::size_t count = number->length;
    // With a 32-byte size, r = 00 followed by 32 bytes loses its sign byte and fills the first
    // half; a 31-byte s goes to offset 33.
    while (count > 0 && *digits == 0) {  // the sign byte and any leading zeros
      ++digits;
      --count;
    }
    // A number longer than the key size cannot fit, so the signature is rejected; with numberSize
    // 0, any nonzero number does the same.
    if (count > numberSize) return {};
    std::memcpy(out.data() + half + numberSize - count, digits, count);
    half += numberSize;
  }
  return out;
}

// The size of an ECDSA key's numbers, from the named curve in its public key's parameters; 0 for a
// curve CNG does not take.
std::size_t CurveNumberSize(const CRYPT_OBJID_BLOB& parameters) {
  DerReader reader(parameters.pbData, parameters.cbData);
  DerElement curve;
  if (!reader.Next(curve)) return 0;
  if (IsOid(curve, "1.2.840.10045.3.1.7")) return 32;  // P-256
  if (IsOid(curve, "1.3.132.0.34")) return 48;         // P-384
  // 521 bits round up to 66 bytes.
  if (IsOid(curve, "1.3.132.0.35")) return 66;         // P-521
  return 0;
}

}  // namespace

struct Digest::State {
  // Null handles mark a Digest whose setup failed; Update and Finish test `hash`.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Digest::Digest(DigestKind kind) : state_(new State) {
  if (!Succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, AlgorithmOf(kind), nullptr, 0))) {
    state_->algorithm = nullptr;
    return;
  }
  // The provider stays open until the destructor, even when making the hash fails.
  if (!Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0))) state_->hash = nullptr;
}

Digest::~Digest() {
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Digest::Update(const void* bytes, std::size_t length) {
  // CNG takes at most 4 GiB at once.
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (state_->hash != nullptr && length > 0) {
    // Pieces of 1 GiB stay well below the limit of a ULONG length.
    const ULONG piece = length > 0x40000000 ? 0x40000000 : static_cast<ULONG>(length);
    BCryptHashData(state_->hash, const_cast<PUCHAR>(at), piece, 0);
    at += piece;
    length -= piece;
  }
}

std::vector<std::uint8_t> Digest::Finish() {
  DWORD length = 0;
  ULONG got = 0;
  // The length is asked of the hash object, for example 32 for SHA-256.
  if (state_->hash == nullptr ||
      !Succeeded(BCryptGetProperty(state_->hash, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof length, &got, 0)))
    return {};
  std::vector<std::uint8_t> digest(length);
  const bool finished = Succeeded(BCryptFinishHash(state_->hash, digest.data(), length, 0));
  // The hash is destroyed after one Finish, so a later call returns empty.
  BCryptDestroyHash(state_->hash);
  state_->hash = nullptr;
  return finished ? digest : std::vector<std::uint8_t>{};
}

bool VerifyDigestSignature(const std::uint8_t* certificate, std::size_t certificateLength, DigestKind kind,
                           const std::vector<std::uint8_t>& digest, const std::uint8_t* signature,
                           std::size_t signatureLength) {
  PCCERT_CONTEXT parsed = CertCreateCertificateContext(X509_ASN_ENCODING, certificate, static_cast<DWORD>(certificateLength));
  if (parsed == nullptr) return false;
  CERT_PUBLIC_KEY_INFO* keyInfo = &parsed->pCertInfo->SubjectPublicKeyInfo;
  BCRYPT_KEY_HANDLE key = nullptr;
  bool verified = false;
  // Imports the certificate's public key as a CNG key handle; keys that are neither RSA nor EC are
  // not verified.
  if (CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, keyInfo, 0, nullptr, &key)) {
    PUCHAR hash = const_cast<PUCHAR>(digest.data());
    const ULONG hashLength = static_cast<ULONG>(digest.size());
    if (std::strcmp(keyInfo->Algorithm.pszObjId, szOID_RSA_RSA) == 0) {
      // The padding info names the hash, so CNG checks the DigestInfo inside the PKCS #1 v1.5
      // signature.
      BCRYPT_PKCS1_PADDING_INFO padding{AlgorithmOf(kind)};
      verified = Succeeded(BCryptVerifySignature(key, &padding, hash, hashLength, const_cast<PUCHAR>(signature),
                                                 static_cast<ULONG>(signatureLength), BCRYPT_PAD_PKCS1));
    } else if (std::strcmp(keyInfo->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0) {
      const std::size_t numberSize = CurveNumberSize(keyInfo->Algorithm.Parameters);
      // CNG takes r and s back to back, not CMS's DER form.
      std::vector<std::uint8_t> plain = EcdsaSignatureForCng(signature, signatureLength, numberSize);
      verified = numberSize != 0 && !plain.empty() &&
                 Succeeded(BCryptVerifySignature(key, nullptr, hash, hashLength, plain.data(),
                                                 static_cast<ULONG>(plain.size()), 0));
    }
    BCryptDestroyKey(key);
  }
  // The key is destroyed before the certificate context that it was imported from is freed.
  CertFreeCertificateContext(parsed);
  return verified;
}
