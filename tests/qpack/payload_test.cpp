// What Windows will refuse, told before shipping: the payload's programs and their signatures, and a
// launcher larger than Windows loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "byte_access.h"
#include "launcher_image.h"
#include "payload_programs.h"
#include "pe_image.h"
#include "qpack_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

Bytes Sample(const std::string& name) {
  return ReadBytes(fs::path(BinaryDirectory()).parent_path() / "signed-samples" / name);
}

// A compound file (the container of an .msi) of 512-byte sectors: the allocation table in sector 0,
// the directory in sectors 1 and 2 (the root entry first), and, with `signed`, a stream named
// "\x05DigitalSignature" as the directory's `signatureAt`th entry (0 to 7; 4 and on lie in the
// directory's second sector).
Bytes CompoundFile(bool signedPackage, int signatureAt = 1) {
  constexpr std::uint32_t END = 0xFFFFFFFE, FREE = 0xFFFFFFFF, FAT = 0xFFFFFFFD;
  Bytes file(512 * 4, 0);
  const std::uint8_t magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(magic), std::end(magic), file.begin());
  PutU16(file, 0x18, 0x3E);
  PutU16(file, 0x1A, 3);
  PutU16(file, 0x1C, 0xFFFE);
  PutU16(file, 0x1E, 9);
  PutU16(file, 0x20, 6);
  PutU32(file, 0x2C, 1);
  PutU32(file, 0x30, 1);
  PutU32(file, 0x38, 4096);
  PutU32(file, 0x3C, END);
  PutU32(file, 0x44, END);
  for (int i = 0; i < 109; ++i) PutU32(file, 0x4C + 4 * i, i == 0 ? 0 : FREE);
  const std::size_t fat = 512;
  for (int i = 0; i < 128; ++i) PutU32(file, fat + 4 * i, FREE);
  PutU32(file, fat, FAT);
  PutU32(file, fat + 4, 2);
  PutU32(file, fat + 8, END);
  const auto entry = [&](int index, const std::u16string& name, std::uint8_t type) {
    const std::size_t at = 1024 + 128 * static_cast<std::size_t>(index);
    for (std::size_t i = 0; i < name.size(); ++i) PutU16(file, at + 2 * i, name[i]);
    PutU16(file, at + 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    file[at + 66] = type;
  };
  entry(0, u"Root Entry", 5);
  entry(signatureAt == 2 ? 3 : 2, u"\x0005SummaryInformation", 2);
  if (signedPackage) entry(signatureAt, u"\x0005"
                                        u"DigitalSignature", 2);
  return file;
}

class PayloadPrograms : public QpackTest {
 protected:
  PayloadPrograms() {
    const Bytes unsignedProgram = ReadBytes(BaseLauncher());
    Bytes broken = Sample("rsa-timestamped.exe");
    broken[0x400] ^= 0x01;
    folder_ = MakeFolder("payload", {{"app.exe", unsignedProgram},
                                     {"lib.dll", unsignedProgram},
                                     {"signed.exe", Sample("rsa-timestamped.exe")},
                                     {"driver.sys", Sample("ecdsa-sha384.exe")},
                                     {"broken.ocx", broken},
                                     {"plugin.dat", Sample("rsa-timestamped.exe")},
                                     {"signed.msi", CompoundFile(true, 5)},
                                     {"plain.msi", CompoundFile(false)},
                                     {"readme.txt", ToBytes("not a program")},
                                     {"fake.msi", ToBytes("not a compound file")}});
  }
  std::string folder_;
};

// Every program is found by its contents, whatever its extension, and told as qpack tells a
// launcher's signature; create notes the unsigned ones in one line; verify notes them, and with
// --require-signed-payload fails on them; info and --json carry the same.
TEST_F(PayloadPrograms, AreListedWithTheirSignaturesByCreateInfoAndVerify) {
  const QpackRun created =
      Qpack({"create", "--launcher", BaseLauncher(), "--launch", "app.exe", "--output", Path("out.exe"), folder_});
  ASSERT_EQ(created.code, 0) << created.err;
  EXPECT_NE(created.err.find("qpack: note: 4 of the payload's 8 programs are unsigned"), std::string::npos)
      << created.err;
  EXPECT_NE(created.err.find("--require-signed-payload"), std::string::npos);

  const QpackRun info = Qpack({"info", Path("out.exe")});
  ASSERT_EQ(info.code, 0) << info.err;
  for (const char* line :
       {"payload program: app.exe: none", "payload program: lib.dll: none",
        "payload program: signed.exe: CN=Qpack Test Signer, O=Qpack Tests, intact and matching the file, timestamped",
        "payload program: driver.sys: CN=Qpack Test EC Signer, O=Qpack Tests, intact and matching the file, no timestamp",
        "payload program: broken.ocx: CN=Qpack Test Signer, O=Qpack Tests, NOT VALID",
        "payload program: plugin.dat: CN=Qpack Test Signer",
        "payload program: signed.msi: an installer package with a digital signature stream (its validity is not read here)",
        "payload program: plain.msi: an installer package without a digital signature"}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
  EXPECT_EQ(info.out.find("readme.txt:"), std::string::npos);
  EXPECT_EQ(info.out.find("fake.msi:"), std::string::npos);

  const QpackRun verified = Qpack({"verify", "--quiet", Path("out.exe")});
  EXPECT_EQ(verified.code, 0) << verified.out;
  const QpackRun required = Qpack({"verify", "--quiet", "--require-signed-payload", Path("out.exe")});
  EXPECT_EQ(required.code, 1) << required.out;
  for (const std::string name : {"program app.exe carries no signature", "program lib.dll carries no signature",
                                  "program broken.ocx carries a signature that is not valid",
                                  "installer package plain.msi carries no digital signature"}) {
    EXPECT_NE(verified.out.find("note: the payload's " + name), std::string::npos) << name << "\n" << verified.out;
    EXPECT_NE(required.out.find("fault: the payload's " + name), std::string::npos) << name << "\n" << required.out;
  }
  EXPECT_NE(required.out.find("4 faults"), std::string::npos) << required.out;

  const QpackRun json = Qpack({"verify", "--json", "--require-signed-payload", Path("out.exe")});
  EXPECT_EQ(json.code, 1);
  EXPECT_NE(json.out.find("{\"name\": \"plain.msi\", \"kind\": \"installer package\", \"unsigned\": true, "
                          "\"signatureStream\": false}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("{\"name\": \"signed.exe\", \"kind\": \"program\", \"unsigned\": false, \"signature\": {"),
            std::string::npos)
      << json.out;
  EXPECT_NE(Qpack({"info", "--json", Path("out.exe")}).out.find("\"payloadPrograms\": [{\"name\": \"app.exe\""),
            std::string::npos);
}

// A compound file's signature stream is found wherever the directory holds it, through the
// allocation table; anything that is no compound file carries none.
TEST(SignatureStreams, AreFoundThroughTheDirectorysChain) {
  for (const int at : {1, 2, 3, 4, 7}) {
    const Bytes file = CompoundFile(true, at);
    EXPECT_TRUE(CarriesSignatureStream(BytesAccess(file))) << "entry " << at;
  }
  const Bytes unsignedFile = CompoundFile(false);
  EXPECT_FALSE(CarriesSignatureStream(BytesAccess(unsignedFile)));
  Bytes cut = CompoundFile(true, 5);
  cut.resize(512 * 2);
  EXPECT_FALSE(CarriesSignatureStream(BytesAccess(cut))) << "its second directory sector is not there";
  Bytes looping = CompoundFile(false);
  PutU32(looping, 512 + 8, 1);  // the directory's chain leads back to its first sector
  EXPECT_FALSE(CarriesSignatureStream(BytesAccess(looping)));
}

// A launcher whose image would be larger than Windows loads is refused, with its own exit code and
// nothing written; one just under is made; verify finds one made otherwise.
TEST_F(QpackTest, ALauncherLargerThanWindowsLoadsIsRefused) {
  const auto sparsePackage = [&](const std::string& name, std::uint64_t size) {
    Bytes header = {0x5D, 0, 0, 0x10, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0};
    WriteBytes(Path(name), header);
    fs::resize_file(Path(name), size);
    return Path(name);
  };
  const QpackRun over = Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--package",
                               sparsePackage("over.pkg", MAX_LOADABLE_IMAGE), "--output", Path("over.exe")});
  EXPECT_EQ(over.code, 6) << over.err;
  EXPECT_NE(over.err.find("that Windows loads"), std::string::npos) << over.err;
  EXPECT_FALSE(fs::exists(Path("over.exe")));

  const QpackRun under = Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--package",
                                sparsePackage("under.pkg", MAX_LOADABLE_IMAGE - 2'000'000), "--output", Path("under.exe")});
  EXPECT_EQ(under.code, 0) << under.err;
  EXPECT_TRUE(fs::exists(Path("under.exe")));
  fs::remove(Path("under.exe"));
  fs::remove(Path("under.pkg"));
  fs::remove(Path("over.pkg"));

  // The base launcher with a package, its image size then set beyond the limit by hand.
  ASSERT_EQ(Qpack({"create", "--quiet", "--launcher", BaseLauncher(), "--launch", "a.txt", "--output", Path("small.exe"),
                   MakeFolder("in", {{"a.txt", ToBytes("a")}})})
                .code,
            0);
  Bytes small = ReadBytes(Path("small.exe"));
  PeImage image;
  ASSERT_EQ(ParsePeHeaders(BytesAccess(small), image), "");
  PutU32(small, image.optionalHeaderOffset + 56, static_cast<std::uint32_t>(MAX_LOADABLE_IMAGE + 4096));
  WriteBytes(Path("small.exe"), small);
  const QpackRun verified = Qpack({"verify", "--quiet", Path("small.exe")});
  EXPECT_EQ(verified.code, 1);
  EXPECT_NE(verified.out.find("fault: the launcher's image would be"), std::string::npos) << verified.out;
}

}  // namespace
