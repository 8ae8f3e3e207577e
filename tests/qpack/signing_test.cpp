// qpack's signing, up to where a signer would start: what the command line must say, the inputs it
// refuses before anything is made (each with its own message, every file left as it was), and
// what of osslsigncode's output reaches the user. Signing itself: tests/signing/check_signing.sh.
#include <gtest/gtest.h>

#include <filesystem>

#include "qpack_fixture.h"
#include "signer_output.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* CERTIFICATE_PEM = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
constexpr const char* KEY_PEM = "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n";
constexpr const char* ENCRYPTED_KEY_PEM =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n-----END ENCRYPTED PRIVATE KEY-----\n";

class QpackSigning : public QpackTest {
 protected:
  void SetUp() override {
    WriteBytes(Path("cert.pem"), ToBytes(CERTIFICATE_PEM));
    WriteBytes(Path("key.pem"), ToBytes(KEY_PEM));
    WriteBytes(Path("encrypted.pem"), ToBytes(ENCRYPTED_KEY_PEM));
    WriteBytes(Path("launcher.exe"), ReadBytes(BaseLauncher()));
    WriteBytes(Path("notes.txt"), ToBytes("not an executable\n"));
  }

  // Every file of the test directory with its contents: what a refused run must leave as it was.
  std::map<std::string, Bytes> Files() const { return ListFiles(temp_.path()); }
};

TEST_F(QpackSigning, UsageFaultsAreToldBeforeAnythingIsRead) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--certificate", "cert.pem"}, "--certificate and --key go together"},
      {{"--certificate", "cert.pem", "--key", "key.pem", "--pkcs12", "x.pfx"}, "sign one way"},
      {{"--pkcs12", "x.pfx", "--sign-command", "signtool sign {file}"}, "sign one way"},
      {{"--timestamp", "http://127.0.0.1:1/"}, "--timestamp goes with a way to sign"},
      {{"--replace"}, "--replace goes with a way to sign"},
      {{"--certificate", "cert.pem", "--key", "pkcs11:object=k"}, "needs the token's library"},
      {{"--certificate", "cert.pem", "--key", "key.pem", "--pkcs11-module", "m.so"}, "takes a key on the token"},
      {{"--sign-command", "signtool sign launcher.exe"}, "needs {file}"},
      {{"--sign-command", "signtool sign {file}", "--timestamp", "http://127.0.0.1:1/"}, "signs by itself"},
      {{"--certificate", "cert.pem", "--key", "key.pem", "--timestamp", "127.0.0.1:1"}, "http:// or https://"},
      {{"--certificate", "cert.pem", "--key", "key.pem", "--replace", "--append"}, "exclude each other"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sign"};
    for (const std::string& a : c.args) args.push_back(a == "cert.pem" || a == "key.pem" ? Path(a) : a);
    args.push_back(Path("launcher.exe"));
    const QpackRun run = Qpack(args);
    EXPECT_EQ(run.code, 2) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Refused with exit 3 before osslsigncode starts (none is needed here), each for its own reason.
TEST_F(QpackSigning, InputsThatCannotSignAreRefusedLeavingEveryFile) {
  // A user's files named as qpack's intermediate files once were.
  WriteBytes(Path("launcher.exe.signed"), ToBytes("the user's"));
  WriteBytes(Path("launcher.exe.partial"), ToBytes("the user's too"));
  const auto before = Files();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--certificate", "key.pem", "--key", "cert.pem"}, "holds a private key, not a certificate"},
      {{"--certificate", "cert.pem", "--key", "cert.pem"}, "holds a certificate, not a private key"},
      {{"--certificate", "cert.pem", "--key", "encrypted.pem"}, "is encrypted: give --password-env"},
      {{"--certificate", "cert.pem", "--key", "encrypted.pem", "--password-env", "QPACK_TEST_UNSET_VARIABLE"},
       "QPACK_TEST_UNSET_VARIABLE (--password-env) is not set"},
      {{"--certificate", "missing.pem", "--key", "key.pem"}, "cannot be read"},
      {{"--pkcs12", "missing.pfx"}, "cannot be read"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sign"};
    for (const std::string& a : c.args) args.push_back(a.find('.') != std::string::npos ? Path(a) : a);
    args.push_back(Path("launcher.exe"));
    const QpackRun run = Qpack(args);
    EXPECT_EQ(run.code, 3) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  const QpackRun notExecutable = Qpack({"sign", "--certificate", Path("cert.pem"), "--key", Path("key.pem"), Path("notes.txt")});
  EXPECT_EQ(notExecutable.code, 3) << notExecutable.err;
  EXPECT_NE(notExecutable.err.find("is no Windows executable"), std::string::npos) << notExecutable.err;
  EXPECT_EQ(Files(), before);
}

TEST_F(QpackSigning, ASignedLauncherIsSignedAgainOnlyWhenAsked) {
  const fs::path sample = fs::path(BinaryDirectory()).parent_path() / "signed-samples" / "rsa-timestamped.exe";
  ASSERT_TRUE(fs::exists(sample)) << "made by make_signed_samples.sh";
  WriteBytes(Path("signed.exe"), ReadBytes(sample));
  const auto before = Files();
  const QpackRun run = Qpack({"sign", "--certificate", Path("cert.pem"), "--key", Path("key.pem"), Path("signed.exe")});
  EXPECT_EQ(run.code, 3) << run.err;
  EXPECT_NE(run.err.find("is signed already (CN=Qpack Test Signer, O=Qpack Tests, intact and matching the file, "
                         "timestamped "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("--replace"), std::string::npos);
  EXPECT_NE(run.err.find("--append"), std::string::npos);
  EXPECT_EQ(Files(), before);
}

// osslsigncode's output as it came on failures, and the lines that must reach the user.
TEST(SignerOutput, KeepsTheSignersOwnReasons) {
  struct Case {
    const char* what;
    const char* output;
    std::vector<std::string> reasons;
  } cases[] = {
      {"a wrong password",
       "Enter PEM pass phrase:\n"
       "Failed to decode private key file: key.pem (Wrong password?)\n"
       "Failed to read key or certificates\n"
       "40406A54C87F0000:error:0688010A:asn1 encoding routines:asn1_item_embed_d2i:nested asn1 "
       "error:../crypto/asn1/tasn_dec.c:375:Type=RSAPrivateKey\n"
       "40406A54C87F0000:error:11800074:PKCS12 routines:PKCS12_pbe_crypt_ex:pkcs12 cipherfinal "
       "error:../crypto/pkcs12/p12_decr.c:89:maybe wrong password\n"
       "Failed\n",
       {"Failed to decode private key file: key.pem (Wrong password?)", "Failed to read key or certificates"}},
      {"an unreachable time-stamping server",
       "\nHTTP failure: Failed to get data from http://127.0.0.1:9/\nRFC 3161 timestamping failed\n"
       "Use the \"-t\" option to add the Authenticode Time-Stamp Authority or choose another one RFC3161 "
       "Time-Stamp Authority\r\n"
       "4020922D1D7F0000:error:8000006F:system library:BIO_connect:Connection refused:../crypto/bio/bio_sock2.c:117:"
       "calling connect()\nConnecting to http://127.0.0.1:9/\nFailed\n",
       {"HTTP failure: Failed to get data from http://127.0.0.1:9/", "RFC 3161 timestamping failed"}},
      {"only OpenSSL's queue",
       "40995855697F0000:error:068000A8:asn1 encoding routines:asn1_check_tlen:wrong tag:../crypto/asn1/tasn_dec.c:1225:\n"
       "40700281927F0000:error:8000006F:system library:BIO_connect:Connection refused:../crypto/bio/bio_sock2.c:117:"
       "calling connect(127.0.0.1, 9)\nFailed\n",
       {"wrong tag", "Connection refused: calling connect(127.0.0.1, 9)"}},
      {"nothing at all", "Failed\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(OsslsigncodeReasons(c.output), c.reasons) << c.what;
}

TEST(SignerOutput, TheLastWordsOfACommandAreItsLastLinesThatSaySomething) {
  EXPECT_EQ(LastLines("one\n\ntwo\r\n  \nthree\nfour\n\n", 3), (std::vector<std::string>{"two", "three", "four"}));
  EXPECT_EQ(LastLines("", 3), std::vector<std::string>{});
}

}  // namespace
}  // namespace testing_support
