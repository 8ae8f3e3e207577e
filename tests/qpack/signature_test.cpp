// qpack's reader of Authenticode signatures, on launchers osslsigncode signed (make_signed_samples.sh,
// beside the test programs): what each signature says, and what each kind of damage is taken for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "authenticode.h"
#include "byte_access.h"
#include "certificate.h"
#include "pe_image.h"
#include "random_access.h"
#include "temp_dir.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

Bytes Sample(const std::string& name) {
  const fs::path file = fs::path(BinaryDirectory()).parent_path() / "signed-samples" / name;
  EXPECT_TRUE(fs::exists(file)) << file << " is made by make_signed_samples.sh";
  return fs::exists(file) ? ReadBytes(file) : Bytes{};
}

SignatureReport Examine(const Bytes& bytes) { return ExamineSignature(BytesAccess(bytes)); }

// Where the file's checksum, certificate table entry and certificate table lie.
struct Layout {
  std::size_t checksum = 0;
  std::size_t entry = 0;
  std::size_t table = 0;
  std::size_t tableSize = 0;
};

Layout LayoutOf(const Bytes& bytes) {
  PeImage image;
  EXPECT_EQ(ParsePeHeaders(BytesAccess(bytes), image), "");
  Layout layout;
  layout.checksum = image.ChecksumOffset();
  layout.entry = image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY);
  layout.table = image.directories[PE_CERTIFICATE_DIRECTORY].rva;
  layout.tableSize = image.directories[PE_CERTIFICATE_DIRECTORY].size;
  return layout;
}

// The first place at or after `from` where `pattern` stands; 0 when it is nowhere.
std::size_t Find(const Bytes& bytes, std::size_t from, const Bytes& pattern) {
  for (std::size_t at = from; at + pattern.size() <= bytes.size(); ++at)
    if (std::memcmp(&bytes[at], pattern.data(), pattern.size()) == 0) return at;
  return 0;
}

// A DER element of `tag` around `content` (short lengths only, as these names need).
Bytes Der(std::uint8_t tag, const Bytes& content) {
  Bytes out(content.size() + 2);
  out[0] = tag;
  out[1] = static_cast<std::uint8_t>(content.size());
  std::copy(content.begin(), content.end(), out.begin() + 2);
  return out;
}

// A name of one attribute per relative name: each pair is the type's OID content and the value.
Bytes Name(const std::vector<std::pair<Bytes, Bytes>>& attributes) {
  Bytes sets;
  for (const auto& [type, value] : attributes) {
    Bytes attribute = Der(0x06, type);
    attribute.insert(attribute.end(), value.begin(), value.end());
    const Bytes set = Der(0x31, Der(0x30, attribute));
    sets.insert(sets.end(), set.begin(), set.end());
  }
  return Der(0x30, sets);
}

TEST(SignatureReading, ShowsNamesInEveryStringTypeAsUtf8) {
  const Bytes CN{0x55, 0x04, 0x03}, O{0x55, 0x04, 0x0A}, GIVEN_NAME{0x55, 0x04, 0x2A};
  const struct {
    const char* what;
    Bytes name;
    std::string text;
  } CASES[] = {
      {"UTF8String", Name({{CN, Der(0x0C, {'Z', 'o', 0xC3, 0xAB})}}), "CN=Zo\xC3\xAB"},
      {"PrintableString, then O", Name({{CN, Der(0x13, {'A'})}, {O, Der(0x13, {'B'})}}), "CN=A, O=B"},
      {"BMPString with a surrogate pair", Name({{CN, Der(0x1E, {0x04, 0x16, 0xD8, 0x3D, 0xDE, 0x00})}}),
       "CN=\xD0\x96\xF0\x9F\x98\x80"},
      {"BMPString with a lone high surrogate", Name({{CN, Der(0x1E, {0xD8, 0x3D, 0x00, 0x41})}}),
       "CN=\xED\xA0\xBD" "A"},
      {"UniversalString", Name({{CN, Der(0x1C, {0x00, 0x01, 0xF6, 0x00})}}), "CN=\xF0\x9F\x98\x80"},
      {"TeletexString as Latin-1", Name({{CN, Der(0x14, {0xE9})}}), "CN=\xC3\xA9"},
      {"a value of another type", Name({{CN, Der(0x02, {0x01})}}), "CN=#"},
      {"an attribute without a short name", Name({{GIVEN_NAME, Der(0x0C, {'Q'})}}), "2.5.4.42=Q"},
  };
  for (const auto& c : CASES) {
    DerReader reader(c.name.data(), c.name.size());
    DerElement name;
    ASSERT_TRUE(reader.Next(name)) << c.what;
    EXPECT_EQ(NameText(name), c.text) << c.what;
  }
}

TEST(SignatureReading, TellsEachSignatureAsItIs) {
  struct Case {
    const char* file;
    bool present;
    bool allowsCodeSigning;
    const char* subject;
    bool timestamped;
    std::size_t nested;
  } cases[] = {
      {"unsigned.exe", false, false, "", false, 0},
      {"rsa-timestamped.exe", true, true, "CN=Qpack Test Signer, O=Qpack Tests", true, 0},
      {"ecdsa-sha384.exe", true, true, "CN=Qpack Test EC Signer, O=Qpack Tests", false, 0},
      {"nested.exe", true, true, "CN=Qpack Test Signer, O=Qpack Tests", true, 1},
      {"server-cert.exe", true, false, "CN=server.example", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const SignatureReport report = Examine(Sample(c.file));
    EXPECT_EQ(report.present, c.present);
    EXPECT_EQ(report.valid, c.present) << report.fault;
    EXPECT_EQ(report.subject, c.subject);
    EXPECT_EQ(report.allowsCodeSigning, c.allowsCodeSigning);
    EXPECT_EQ(!report.timestamp.empty(), c.timestamped) << report.timestampFault;
    EXPECT_EQ(report.nested, c.nested);
    if (c.timestamped) {
      EXPECT_TRUE(report.timestamp.size() == 20 && report.timestamp.back() == 'Z') << report.timestamp;
    }
  }
}

// Each change to a signed launcher, and what the reader must make of it.
TEST(SignatureReading, TellsEveryDamageForWhatItIs) {
  const Bytes original = Sample("rsa-timestamped.exe");
  ASSERT_FALSE(original.empty());
  const Layout layout = LayoutOf(original);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    bool valid;
    const char* fault;           // part of the fault, when not valid
    bool timestampCounts;
  } cases[] = {
      {"a byte of the code", [&](Bytes& b) { b[0x400] ^= 0x01; }, false, "changed after it was signed", true},
      {"a byte of the DOS stub", [&](Bytes& b) { b[0x50] ^= 0x01; }, false, "changed after it was signed", true},
      // The checksum is not covered: signing tools write it after the digest is taken.
      {"the checksum", [&](Bytes& b) { PutU32(b, layout.checksum, 0x12345678); }, true, "", true},
      {"bytes appended after the signature", [&](Bytes& b) { b.insert(b.end(), 8, 0); }, false, "follows", true},
      {"a table reaching beyond the file",
       [&](Bytes& b) { PutU32(b, layout.entry + 4, static_cast<std::uint32_t>(layout.tableSize + 8)); }, false,
       "outside the file", true},
      {"a table cut short",
       [&](Bytes& b) {
         b.resize(layout.table + 100);
         PutU32(b, layout.entry + 4, 100);
         PutU32(b, layout.table, 100);
       },
       false, "cannot be read", true},
      // The signer's signature is the first RSA-2048 signature OCTET STRING in the table.
      {"a byte of the signer's signature",
       [&](Bytes& b) { b[Find(b, layout.table, {0x04, 0x82, 0x01, 0x00}) + 40] ^= 0x01; }, false, "does not verify",
       true},
      // The certificate carries its issuer's signature, and the issuer's certificate is there.
      {"the name in the signer's certificate",
       [&](Bytes& b) { b[Find(b, layout.table, ToBytes("Qpack Test Signer")) + 6] ^= 0x01; }, false,
       "does not carry its issuer's valid signature", true},
      // The time in the timestamp's token: the signature stands, the timestamp no longer counts.
      {"the timestamp's time",
       [&](Bytes& b) { b[Find(b, layout.table, {0x18, 0x0F, '2', '0'}) + 6] ^= 0x01; }, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = original;
    c.change(changed);
    const SignatureReport report = Examine(changed);
    EXPECT_TRUE(report.present);
    EXPECT_EQ(report.valid, c.valid) << report.fault;
    if (c.valid) {
      EXPECT_EQ(!report.timestamp.empty(), c.timestampCounts) << report.timestampFault;
    } else {
      EXPECT_NE(report.fault.find(c.fault), std::string::npos) << report.fault;
    }
  }
}

// Windows' certificate padding check (EnableCertPaddingCheck) refuses anything after the signature's
// DER but zero padding to eight bytes, a second entry, and a table that does not end the file. Bytes
// hidden there change no digest, so the signature itself still holds where it did.
TEST(SignatureReading, TellsWhatThePaddingCheckRefuses) {
  const Bytes original = Sample("rsa-timestamped.exe");
  ASSERT_FALSE(original.empty());
  const Layout layout = LayoutOf(original);
  // Grows the table, and its entry when `inEntry`, by `bytes` at the file's end.
  const auto grow = [&](Bytes& b, const Bytes& bytes, bool inEntry) {
    b.insert(b.end(), bytes.begin(), bytes.end());
    PutU32(b, layout.entry + 4, static_cast<std::uint32_t>(layout.tableSize + bytes.size()));
    if (inEntry) PutU32(b, layout.table, GetU32(b, layout.table) + static_cast<std::uint32_t>(bytes.size()));
  };
  Bytes secondEntry = {16, 0, 0, 0, 0, 2, 2, 0};
  secondEntry.resize(16, 0x30);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    bool valid;
    const char* paddingFault;  // part of it; empty: passes
  } cases[] = {
      {"as osslsigncode signed it", [](Bytes&) {}, true, ""},
      {"bytes other than zero in the entry after the signature",
       [&](Bytes& b) { grow(b, ToBytes("JUNKJUNK"), true); }, true, "bytes other than zero follow the signature"},
      {"eight more zeros in the entry", [&](Bytes& b) { grow(b, Bytes(8, 0), true); }, true,
       "more than seven bytes of padding"},
      {"a second entry", [&](Bytes& b) { grow(b, secondEntry, false); }, true, "more after its first entry"},
      {"bytes after the table", [](Bytes& b) { b.insert(b.end(), 8, 0x41); }, false, "does not end the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes changed = original;
    c.change(changed);
    const SignatureReport report = Examine(changed);
    EXPECT_EQ(report.valid, c.valid) << report.fault;
    if (c.paddingFault[0] == '\0') {
      EXPECT_EQ(report.paddingFault, "");
    } else {
      EXPECT_NE(report.paddingFault.find(c.paddingFault), std::string::npos) << report.paddingFault;
    }
  }
}

// Every byte of the certificate table changed in turn: the reader never reads outside what it is
// given (the sanitizer build watches), and no change makes the signature pass for another signer's.
TEST(SignatureReading, NoChangeToTheTableMakesAnotherSignerValid) {
  const Bytes original = Sample("nested.exe");
  ASSERT_FALSE(original.empty());
  const Layout layout = LayoutOf(original);
  const std::string signer = Examine(original).subject;
  std::size_t invalid = 0;
  for (std::size_t at = layout.table; at < original.size(); ++at) {
    Bytes changed = original;
    changed[at] ^= 0xA5;
    const SignatureReport report = Examine(changed);
    ASSERT_TRUE(report.present);
    if (report.valid) {
      EXPECT_EQ(report.subject, signer) << "a change at " << at;
    }
    invalid += !report.valid;
  }
  EXPECT_GT(invalid, 0u);
}

}  // namespace
}  // namespace testing_support
