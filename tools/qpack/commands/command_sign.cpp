// sign: an Authenticode signature on a launcher, through osslsigncode or the release's own signer.
#include <cstdio>

#include "arguments.h"
#include "authenticode.h"
#include "commands.h"
#include "exit_status.h"
#include "file_bytes.h"
#include "messages.h"
#include "pe_image.h"
#include "random_access.h"
#include "scratch_directory.h"
#include "signing.h"

int RunSign(const std::vector<std::string>& args) {
  // The value options start empty and the flags with --quiet; both then take the shared signing
  // lists.
  ArgumentRules rules{{}, {"--quiet"}};
  rules.withValue.insert(SIGNING_OPTIONS.begin(), SIGNING_OPTIONS.end());
  rules.withoutValue.insert(SIGNING_FLAGS.begin(), SIGNING_FLAGS.end());
  Arguments a;
  if (std::string error = ParseArguments(args, rules, a); !error.empty()) return Fail(QPACK_USAGE, error);
  SigningRequest request;
  if (std::string error = ParseSigning(a, request); !error.empty()) return Fail(QPACK_USAGE, error);
  // Requested is false when no way to sign was given.
  if (a.operands.size() != 1 || !request.Requested())
    return Fail(QPACK_USAGE, "give a way to sign (--certificate and --key, --pkcs12, or --sign-command) and one launcher");
  // The signing inputs are checked before the launcher is touched.
  if (std::string fault = SigningInputFault(request); !fault.empty()) return Fail(QPACK_INPUT, fault);

  const std::string& path = a.operands[0];
  {
    FileAccess file;
    PeImage image;
    if (!file.Open(path)) return Fail(QPACK_INPUT, path + ": cannot be read: " + SystemReason());
    if (std::string error = ParsePeHeaders(file, image); !error.empty())
      return Fail(QPACK_INPUT, path + " is no Windows executable: " + error);
  }
  // A signature there is never dropped unasked: it may carry a timestamp that cannot be had again.
  const SignatureReport existing = ExamineSignature(path);
  // A signed launcher needs --replace or --append.
  if (existing.present && !request.replace && !request.append)
    return Fail(QPACK_INPUT, path + " is signed already (" + SignatureText(existing) +
                                 "): give --replace to sign it anew, dropping that signature, or --append to add a "
                                 "nested signature");
  // Appending needs a valid signature to nest under; --replace does not.
  if (existing.present && request.append && !existing.valid)
    return Fail(QPACK_INPUT, path + "'s signature is not valid (" + existing.fault +
                                 "): a signature cannot be appended to it; give --replace instead");

  ScratchDirectory work(path);
  std::string signedPath;
  // A code other than QPACK_OK is returned unchanged, and the launcher is then left as it was,
  // since nothing has replaced it yet.
  if (const int code = SignInto(path, request, work, path, signedPath); code != QPACK_OK) return code;
  if (!MoveOver(signedPath, path)) return Fail(QPACK_OUTPUT, "cannot replace " + path + " by its signed copy: " + SystemReason());
  // The signature is read again from the replaced file, so the line shows the signature it now
  // carries.
  if (!a.Has("--quiet")) std::printf("%s: signed: %s\n", path.c_str(), ShownText(SignatureText(ExamineSignature(path))).c_str());
  return QPACK_OK;
}
