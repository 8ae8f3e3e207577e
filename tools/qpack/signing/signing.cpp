#include "signing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "authenticode.h"
#include "exit_status.h"
#include "messages.h"
#include "pe_image.h"
#include "random_access.h"
#include "run_program.h"
#include "signer_output.h"

namespace fs = std::filesystem;

const std::vector<std::string> SIGNING_OPTIONS = {"--certificate",  "--key",       "--pkcs12",
                                                  "--pkcs11-module", "--password-env", "--timestamp",
                                                  "--sign-command", "--description"};
const std::vector<std::string> SIGNING_FLAGS = {"--replace", "--append"};

namespace {

constexpr std::size_t MAX_PASSWORD = 4000;  // what a program's standard input is given at once
constexpr std::size_t SIGN_COMMAND_LINES = 5;

#ifdef _WIN32
constexpr const char* PASSWORD_FROM_INPUT = "-";  // osslsigncode's name for its standard input
#else
constexpr const char* PASSWORD_FROM_INPUT = "/dev/stdin";  // understood by every osslsigncode
#endif

bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

// A path as one word of the platform's shell: in single quotes for sh, in double quotes for cmd
// (a Windows path holds no double quote).
std::string ShellWord(const std::string& path) {
#ifdef _WIN32
  return "\"" + path + "\"";
#else
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
#endif
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Lines a signer printed, indented under qpack's message.
std::string Said(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return lines.empty() ? text : ":" + text;
}

std::vector<std::string> OsslsigncodeCommand(const SigningRequest& request, const std::string& in, const std::string& out) {
  std::vector<std::string> argv = {"osslsigncode", "sign", "-h", "sha256"};
  if (!request.pkcs12.empty()) {
    argv.insert(argv.end(), {"-pkcs12", request.pkcs12});
  } else {
    if (!request.pkcs11Module.empty()) argv.insert(argv.end(), {"-pkcs11module", request.pkcs11Module});
    argv.insert(argv.end(), {"-certs", request.certificate, "-key", request.key});
  }
  // The password goes through a pipe: never on a command line, where other users see it.
  if (!request.passwordVariable.empty()) argv.insert(argv.end(), {"-readpass", PASSWORD_FROM_INPUT});
  if (!request.description.empty()) argv.insert(argv.end(), {"-n", request.description});
  for (const std::string& url : request.timestamps) argv.insert(argv.end(), {"-ts", url});
  if (request.append) argv.push_back("-nest");
  argv.insert(argv.end(), {"-in", in, "-out", out});
  return argv;
}

// Takes the signature off the executable `path` (a copy of qpack's own): its certificate table
// cut off the end and its directory entry cleared. Returns an empty string, or what went wrong.
std::string RemoveSignature(const std::string& path) {
  PeImage image;
  {
    FileAccess file;
    if (!file.Open(path)) return SystemReason();
    if (std::string error = ParsePeHeaders(file, image); !error.empty()) return error;
  }
  if (image.directories.size() <= PE_CERTIFICATE_DIRECTORY) return {};
  const PeDataDirectory table = image.directories[PE_CERTIFICATE_DIRECTORY];
  if (table.size == 0) return {};
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  const char cleared[8] = {};
  file.seekp(static_cast<std::streamoff>(image.DirectoryOffset(PE_CERTIFICATE_DIRECTORY)));
  file.write(cleared, sizeof cleared);
  file.close();
  std::error_code error;
  if (!file) return SystemReason();
  fs::resize_file(path, table.rva, error);
  return error ? error.message() : std::string();
}

// The signed file (its signature read into `report`) must carry a valid signature, by a
// certificate that may sign code, and the timestamp asked for.
int CheckSigned(const SignatureReport& report, const SigningRequest& request, const std::string& shown,
                const std::string& whatSaid) {
  if (!report.present) return Fail(QPACK_SIGN, shown + " came out without a signature" + whatSaid);
  if (!report.valid) return Fail(QPACK_SIGN, shown + " came out with a signature that is not valid: " + report.fault + whatSaid);
  if (!report.allowsCodeSigning)
    return Fail(QPACK_INPUT, "the certificate of " + report.subject + " does not allow code signing (its extended key "
                             "usage lacks it): Windows would not accept the signature, so " + shown + " is left as it was");
  if (!request.timestamps.empty() && report.timestamp.empty())
    return Fail(QPACK_SIGN, shown + " came out without a timestamp" +
                                (report.timestampFault.empty() ? "" : ": " + report.timestampFault));
  return QPACK_OK;
}

}  // namespace

std::string ParseSigning(const Arguments& a, SigningRequest& request) {
  request.certificate = a.Value("--certificate");
  request.key = a.Value("--key");
  request.pkcs12 = a.Value("--pkcs12");
  request.pkcs11Module = a.Value("--pkcs11-module");
  request.passwordVariable = a.Value("--password-env");
  request.timestamps = a.All("--timestamp");
  request.signCommand = a.Value("--sign-command");
  request.description = a.Value("--description");
  request.replace = a.Has("--replace");
  request.append = a.Has("--append");

  const bool pem = a.Has("--certificate") || a.Has("--key");
  const int ways = int{pem} + int{a.Has("--pkcs12")} + int{a.Has("--sign-command")};
  if (ways == 0) {
    for (const auto* names : {&SIGNING_OPTIONS, &SIGNING_FLAGS})
      for (const std::string& name : *names)
        if (a.Has(name)) return name + " goes with a way to sign: --certificate and --key, --pkcs12, or --sign-command";
    return {};
  }
  if (ways > 1) return "sign one way: --certificate and --key, --pkcs12, or --sign-command";
  if (pem && (request.certificate.empty() || request.key.empty())) return "--certificate and --key go together";
  const bool tokenKey = StartsWith(request.key, "pkcs11:");
  if (tokenKey && request.pkcs11Module.empty()) return "a pkcs11: key needs the token's library: --pkcs11-module LIBRARY";
  if (!tokenKey && a.Has("--pkcs11-module")) return "--pkcs11-module takes a key on the token: --key pkcs11:URI";
  if (a.Has("--sign-command")) {
    if (request.signCommand.find("{file}") == std::string::npos)
      return "--sign-command needs {file} where the launcher's path goes";
    for (const char* option : {"--password-env", "--timestamp", "--description"})
      if (a.Has(option)) return std::string("the sign command signs by itself: give it what ") + option + " would";
  }
  if (a.Has("--password-env") && request.passwordVariable.empty()) return "--password-env takes an environment variable's name";
  for (const std::string& url : request.timestamps)
    if (!StartsWith(url, "http://") && !StartsWith(url, "https://"))
      return "--timestamp takes a time-stamping server's http:// or https:// URL";
  if (request.replace && request.append) return "--replace and --append exclude each other";
  return {};
}

std::string SigningInputFault(const SigningRequest& request) {
  if (!request.signCommand.empty()) return {};
  const bool tokenKey = StartsWith(request.key, "pkcs11:");
  std::string certificate, key;
  if (!request.certificate.empty() && !ReadText(request.certificate, certificate))
    return request.certificate + ": cannot be read: " + SystemReason();
  if (!request.key.empty() && !tokenKey && !ReadText(request.key, key)) return request.key + ": cannot be read: " + SystemReason();
  for (const std::string& file : {request.pkcs12, request.pkcs11Module})
    if (!file.empty() && !std::ifstream(file, std::ios::binary)) return file + ": cannot be read: " + SystemReason();

  const auto holdsCertificate = [](const std::string& text) { return text.find("-----BEGIN CERTIFICATE-----") != std::string::npos; };
  const auto holdsKey = [](const std::string& text) { return text.find("PRIVATE KEY-----") != std::string::npos; };
  if (holdsKey(certificate) && !holdsCertificate(certificate))
    return request.certificate + " holds a private key, not a certificate: --certificate and --key look swapped";
  if (holdsCertificate(key) && !holdsKey(key))
    return request.key + " holds a certificate, not a private key: --certificate and --key look swapped";
  const bool encrypted = key.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
                         key.find("Proc-Type: 4,ENCRYPTED") != std::string::npos;
  if (encrypted && request.passwordVariable.empty())
    return request.key + " is encrypted: give --password-env NAME, NAME an environment variable holding its password";
  if (!request.passwordVariable.empty()) {
    const char* password = std::getenv(request.passwordVariable.c_str());
    if (password == nullptr) return "the environment variable " + request.passwordVariable + " (--password-env) is not set";
    if (std::string(password).size() > MAX_PASSWORD)
      return "the password in " + request.passwordVariable + " is longer than " + std::to_string(MAX_PASSWORD) + " bytes";
  }
  return {};
}

int SignInto(const std::string& source, const SigningRequest& request, const ScratchDirectory& work,
             const std::string& shown, std::string& signedPath) {
  const std::string log = work.File("signer.log");
  std::string said;
  if (!request.signCommand.empty()) {
    // The command signs a copy in place, under the launcher's own name.
    signedPath = (work.path() / fs::path(shown).filename()).string();
    std::error_code error;
    if (!fs::copy_file(source, signedPath, error))
      return Fail(QPACK_OUTPUT, "cannot copy " + shown + " into " + work.path().string() + ": " + error.message());
    // Signed anew: a command that signs nothing must not leave the old signature passing for its own.
    const SignatureReport before = ExamineSignature(signedPath);
    if (before.present && !request.append) {
      if (std::string fault = RemoveSignature(signedPath); !fault.empty())
        return Fail(QPACK_OUTPUT, "cannot take the signature off the copy of " + shown + ": " + fault);
    }
    const int code = RunShellCommand(Replaced(request.signCommand, "{file}", ShellWord(signedPath)), {log, "", true});
    ReadText(log, said);
    const std::string lastWords = Said(LastLines(said, SIGN_COMMAND_LINES));
    if (code < 0) return Fail(QPACK_SIGN, "the sign command could not be run on " + shown + lastWords);
    if (code != 0) return Fail(QPACK_SIGN, "the sign command failed on " + shown + " (exit code " + std::to_string(code) + ")" + lastWords);
    const SignatureReport after = ExamineSignature(signedPath);
    if (before.present && request.append && after.nested <= before.nested)
      return Fail(QPACK_SIGN, "the sign command appended no signature to " + shown + lastWords);
    return CheckSigned(after, request, shown, lastWords);
  }
  signedPath = work.File("signed.exe");
  const char* password = request.passwordVariable.empty() ? nullptr : std::getenv(request.passwordVariable.c_str());
  const int code = RunProgram(OsslsigncodeCommand(request, source, signedPath), {log, password ? password : "", true});
  ReadText(log, said);
  if (code < 0) return Fail(QPACK_SIGN, "cannot run osslsigncode (is it installed?); a release's own signing tool signs through --sign-command");
  if (code != 0) return Fail(QPACK_SIGN, "osslsigncode could not sign " + shown + Said(OsslsigncodeReasons(said)));
  return CheckSigned(ExamineSignature(signedPath), request, shown, {});
}
