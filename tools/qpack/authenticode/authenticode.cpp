/*
 * Checks an executable's Authenticode signature from the file alone. ExamineSignature reads the PE
 * headers, finds the certificate table through its directory entry and passes the DER of the
 * table's first entry to CheckAuthenticode. CheckAuthenticode reads the CMS SignedData, verifies
 * its signer and compares the file digest the signature carries with one from FileDigests. The
 * first signature also fills the SignatureReport with its signer, its timestamp and its nested
 * signatures, which are checked against the same FileDigests. PaddingFault judges the table's
 * layout apart from validity, and SignatureText turns the report into one line.
 */
#include "authenticode.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "pe_image.h"
#include "random_access.h"
#include "signed_data.h"

namespace {

// Dotted object identifiers, compared with IsOid: content types, the unsigned attributes that
// carry timestamps and nested signatures, and the countersigner's signing time.
constexpr const char* OID_SPC_INDIRECT_DATA = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* OID_NESTED_SIGNATURE = "1.3.6.1.4.1.311.2.4.1";
constexpr const char* OID_RFC3161_TIMESTAMP = "1.3.6.1.4.1.311.3.3.1";
constexpr const char* OID_COUNTERSIGNATURE = "1.2.840.113549.1.9.6";
constexpr const char* OID_SIGNING_TIME = "1.2.840.113549.1.9.5";
constexpr const char* OID_TST_INFO = "1.2.840.113549.1.9.16.1.4";

// Only entries of this wCertificateType are read; any other type is refused as holding no
// signature.
constexpr std::uint16_t WIN_CERT_TYPE_PKCS_SIGNED_DATA = 2;
// 64 MiB, checked before the whole table is read into memory.
constexpr std::uint32_t MAX_CERTIFICATE_TABLE = 64u << 20;

// An empty digest never matches, so a digest that failed to compute or read counts as a mismatch,
// not as equal.
bool Equal(const std::vector<std::uint8_t>& digest, const DerElement& octets) {
  return octets.Is(DER_OCTET_STRING) && !digest.empty() && digest.size() == octets.length &&
         std::memcmp(digest.data(), octets.content, octets.length) == 0;
}

// The executable's Authenticode digests: of the whole file before its certificate table, less the
// checksum field and the certificate table's directory entry. Each kind is computed once.
class FileDigests {
 public:
  // Three half-open ranges that skip the 4-byte checksum and the 8-byte directory entry. With the
  // checksum at 216, the entry at 408 and the table at 9000, they are [0,216), [220,408) and
  // [416,9000).
  FileDigests(const RandomAccess& file, const PeImage& image, std::uint64_t tableOffset)
      : file_(file),
        ranges_{{0, image.ChecksumOffset()},
                {image.ChecksumOffset() + 4, image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY)},
                {image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY) + 8, tableOffset}} {}

  // Hashes the ranges in order and caches the result per kind, so nested signatures that use the
  // same kind do not read the file again.
  const std::vector<std::uint8_t>& Of(DigestKind kind) {
    auto found = done_.find(kind);
    if (found != done_.end()) return found->second;
    Digest digest(kind);
    std::vector<std::uint8_t> buffer(1 << 20);
    bool read = true;
    for (const auto& [from, to] : ranges_) {
      // After one failed read, the `read &&` test ends every later range at once.
      for (std::uint64_t at = from; read && at < to;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
        read = file_.Read(at, buffer.data(), piece);
        digest.Update(buffer.data(), piece);
        at += piece;
      }
    }
    // std::map keeps its nodes in place, so the returned reference stays valid as other kinds are
    // added.
    return done_[kind] = read ? digest.Finish() : std::vector<std::uint8_t>{};
  }

 private:
  const RandomAccess& file_;
  // The byte ranges the digest covers, set once by the constructor.
  std::pair<std::uint64_t, std::uint64_t> ranges_[3];
  // Finished digests by kind; an empty vector marks a failed read.
  std::map<DigestKind, std::vector<std::uint8_t>> done_;
};

// The time of an RFC 3161 timestamp token over `signature`; empty with `fault` when it does not hold.
std::string TokenTime(const DerElement& token, const DerElement& signature, std::string& fault) {
  SignedData data;
  // The token must be a SignedData of TSTInfo whose content is an OCTET STRING holding the
  // TSTInfo's DER.
  if (!ReadSignedData(token, data) || !IsOid(data.contentType, OID_TST_INFO) || !data.content.Is(DER_OCTET_STRING)) {
    fault = "the timestamp cannot be read";
    return {};
  }
  const Certificate* authority = nullptr;
  // The token's signer must sign the TSTInfo bytes, with a certificate from the token's own set.
  if (std::string error = CheckSigner(data.signer, data.content.content, data.content.length, data.certificates, authority);
      !error.empty()) {
    fault = "the timestamp: " + error;
    return {};
  }
  // TSTInfo: version, policy, messageImprint (the digest of the signature), serialNumber, genTime.
  DerReader octets(data.content.content, data.content.length);
  DerElement info, version, policy, imprint, serial, time, algorithm, hashed;
  DigestKind kind;
  if (!octets.Next(info) || !info.Is(DER_SEQUENCE)) {
    fault = "the timestamp cannot be read";
    return {};
  }
  DerReader fields(info);
  // The fields are read by position, so genTime is taken as the fifth element.
  if (!fields.Next(version) || !fields.Next(policy) || !fields.Next(imprint) || !fields.Next(serial) ||
      !fields.Next(time)) {
    fault = "the timestamp cannot be read";
    return {};
  }
  DerReader imprintParts(imprint);
  // The token counts only if its imprint equals the digest of the outer signature value's bytes,
  // in the digest kind the imprint names.
  if (!imprintParts.Next(algorithm) || !DigestKindOf(algorithm, kind) || !imprintParts.Next(hashed) ||
      !Equal(DigestOf(kind, signature.content, signature.length), hashed)) {
    fault = "the timestamp is of another signature";
    return {};
  }
  return TimeText(time);
}

// The time a timestamp authority vouches for the signature of `data`: an RFC 3161 token, or the
// older countersignature. Empty when there is none, or (with `fault`) when it does not hold.
std::string TimestampOf(const SignedData& data, std::string& fault) {
  const DerElement& signature = data.signer.signature;
  const DerElement token = AttributeValue(data.signer.unsignedAttributes, OID_RFC3161_TIMESTAMP);
  // When an RFC 3161 token is present, a countersignature is not looked at.
  if (token.whole != nullptr) return TokenTime(token, signature, fault);
  const DerElement counter = AttributeValue(data.signer.unsignedAttributes, OID_COUNTERSIGNATURE);
  if (counter.whole == nullptr) return {};
  SignerInfo countersigner;
  const Certificate* authority = nullptr;
  if (!ReadSignerInfo(counter, countersigner)) {
    fault = "the timestamp cannot be read";
    return {};
  }
  // The countersigner signs the outer signature value, and its certificate is sought among the
  // outer SignedData's certificates.
  if (std::string error = CheckSigner(countersigner, signature.content, signature.length, data.certificates, authority);
      !error.empty()) {
    fault = "the timestamp: " + error;
    return {};
  }
  return TimeText(AttributeValue(countersigner.signedAttributes, OID_SIGNING_TIME));
}

// Checks one Authenticode signature (a ContentInfo) against the file. With `report`, it is the
// first signature: its signer, timestamp and nested signatures go there (and those are checked
// too). Returns an empty string, or why it is not valid.
std::string CheckAuthenticode(const DerElement& contentInfo, FileDigests& digests, SignatureReport* report) {
  SignedData data;
  if (!ReadSignedData(contentInfo, data) || !IsOid(data.contentType, OID_SPC_INDIRECT_DATA) ||
      !data.content.Is(DER_SEQUENCE))
    return "the signature cannot be read";
  // SpcIndirectDataContent: what is signed (a PE image), and the file's digest.
  DerReader indirect(data.content);
  DerElement what, digestInfo, algorithm, fileDigest;
  DigestKind kind;
  if (!indirect.Next(what) || !indirect.Next(digestInfo)) return "the signature cannot be read";
  DerReader info(digestInfo);
  // Reaching this fault also covers a DigestInfo with missing parts, not only an unknown
  // algorithm.
  if (!info.Next(algorithm) || !DigestKindOf(algorithm, kind) || !info.Next(fileDigest))
    return "the signature uses a digest other than SHA-1 or SHA-2";
  const Certificate* certificate = nullptr;
  std::string fault = CheckSigner(data.signer, data.content.content, data.content.length, data.certificates, certificate);
  // The file is hashed only when the signer verifies, so a bad signature never costs a read of the
  // file.
  if (fault.empty() && !Equal(digests.Of(kind), fileDigest)) fault = "the file was changed after it was signed";
  // Nested signatures come here with no report, and only their fault is kept.
  if (report == nullptr) return fault;

  if (certificate != nullptr) {
    report->subject = NameText(certificate->subject);
    report->allowsCodeSigning = AllowsCodeSigning(*certificate);
  }
  report->timestamp = TimestampOf(data, report->timestampFault);
  std::vector<DerElement> nested;
  AttributeValue(data.signer.unsignedAttributes, OID_NESTED_SIGNATURE, &nested);
  report->nested = nested.size();
  // Each nested signature is checked, but only the first fault is kept, and only when the outer
  // one had none.
  for (const DerElement& inner : nested) {
    std::string innerFault = CheckAuthenticode(inner, digests, nullptr);
    if (fault.empty() && !innerFault.empty()) fault = "a nested signature: " + innerFault;
  }
  return fault;
}

// What the padding check refuses in the table of `tableSize` bytes whose first entry, `entry`
// (`entryLength` bytes from its header on), holds the signature `signature`.
std::string PaddingFault(const std::vector<std::uint8_t>& table, std::uint32_t entryLength, const DerElement& signature) {
  // Offset in the table just past the signature's DER, after the 8-byte entry header.
  const std::size_t signatureEnd = 8 + signature.wholeLength;
  // The entry length rounded up to eight: 4661 gives 4664.
  const std::size_t entryEnd = (std::size_t{entryLength} + 7) / 8 * 8;
  // The first nonzero byte decides the message, by whether it lies inside the entry or after it.
  for (std::size_t at = signatureEnd; at < table.size(); ++at) {
    if (table[at] == 0) continue;
    return at < entryEnd ? "bytes other than zero follow the signature inside its entry"
                         : "the certificate table holds more after its first entry";
  }
  // With DER ending at 4658 and an entry length of 4661, the 3 bytes of padding pass; 8 or more
  // fail.
  if (entryLength - signatureEnd >= 8) return "more than seven bytes of padding follow the signature inside its entry";
  // All bytes here are zero, so this refuses only a zero-filled run of eight or more after the
  // rounded entry.
  if (table.size() - entryEnd >= 8) return "the certificate table holds more after its first entry";
  return {};
}

}  // namespace

SignatureReport ExamineSignature(const std::string& path) {
  FileAccess file;
  return file.Open(path) ? ExamineSignature(file) : SignatureReport{};
}

SignatureReport ExamineSignature(const RandomAccess& file) {
  SignatureReport report;
  PeImage image;
  // A file with no certificate directory slot is treated like an unsigned one.
  if (!ParsePeHeaders(file, image).empty() || image.directories.size() <= PE_CERTIFICATE_DIRECTORY) return report;
  // The certificate table's directory entry holds a file offset, not an address.
  const PeDataDirectory table = image.directories[PE_CERTIFICATE_DIRECTORY];
  // A directory entry of all zeros means unsigned; any other value means a signature is present,
  // even a broken one.
  if (table.rva == 0 && table.size == 0) return report;
  report.present = true;
  const std::uint64_t end = std::uint64_t{table.rva} + table.size;
  // The table must start after the bytes the headers were read from and lie within the file, and
  // it must be large enough for its 8-byte header.
  if (table.rva < image.bytes.size() || end > file.Size() || table.size < 8 || table.size > MAX_CERTIFICATE_TABLE) {
    report.fault = "the certificate table lies outside the file";
    return report;
  }
  // Bytes after the table would escape the digest, which ends at the table.
  if (end != file.Size()) {
    report.fault = "data the signature does not cover follows its certificate table";
    report.paddingFault = "the certificate table does not end the file";
    return report;
  }
  std::vector<std::uint8_t> bytes(table.size);
  std::uint32_t length = 0;
  std::uint16_t type = 0;
  // WIN_CERTIFICATE header: dwLength at +0, wCertificateType at +6; the entry may not claim more
  // than the table.
  if (!file.Read(table.rva, bytes.data(), bytes.size()) || !file.U32(table.rva, length) ||
      !file.U16(table.rva + 6, type) || length < 8 || length > table.size || type != WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
    report.fault = "the certificate table holds no PKCS #7 signature";
    return report;
  }
  DerReader entry(bytes.data() + 8, length - 8);
  DerElement contentInfo;
  // The digest ends where the table starts.
  FileDigests digests(file, image, table.rva);
  report.fault = entry.Next(contentInfo) ? CheckAuthenticode(contentInfo, digests, &report) : "the signature cannot be read";
  report.valid = report.fault.empty();
  // The padding check needs the DER's length, so it runs whenever the ContentInfo was read, even
  // for an invalid signature.
  if (contentInfo.whole != nullptr) report.paddingFault = PaddingFault(bytes, length, contentInfo);
  return report;
}

std::string SignatureText(const SignatureReport& report) {
  if (!report.present) return "none";
  // For example "CN=A, O=B, intact and matching the file, no timestamp, 2 nested signatures".
  std::string text = report.subject.empty() ? "signer unknown" : report.subject;
  text += report.valid ? ", intact and matching the file" : ", NOT VALID: " + report.fault;
  if (!report.timestamp.empty()) text += ", timestamped " + report.timestamp;
  else if (!report.timestampFault.empty()) text += ", timestamp not counted: " + report.timestampFault;
  else text += ", no timestamp";
  if (report.nested > 0) text += ", " + std::to_string(report.nested) + " nested signature" + (report.nested == 1 ? "" : "s");
  if (!report.paddingFault.empty()) text += ", refused by the padding check: " + report.paddingFault;
  return text;
}
