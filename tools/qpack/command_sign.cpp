// sign: an Authenticode signature on a launcher, through osslsigncode.
#include "arguments.h"
#include "commands.h"
#include "exit_status.h"
#include "signing.h"

int RunSign(const std::vector<std::string>& args) {
  Arguments a;
  if (std::string error = ParseArguments(args, {{"--certificate", "--key", "--description"}, {}}, a); !error.empty())
    return Fail(QPACK_USAGE, error);
  // One launcher and both --certificate and --key are needed, while --description is optional.
  if (a.operands.size() != 1 || !a.Has("--certificate") || !a.Has("--key"))
    return Fail(QPACK_USAGE, "give --certificate FILE --key FILE and one launcher");
  // Certificate and key are checked before signing, so problems with them exit with QPACK_INPUT
  // and only signing failures exit with QPACK_SIGN. The launcher is signed at its own path.
  if (std::string fault = SigningInputFault(a.Value("--certificate"), a.Value("--key")); !fault.empty())
    return Fail(QPACK_INPUT, fault);
  if (std::string error = SignFile(a.operands[0], a.Value("--certificate"), a.Value("--key"), a.Value("--description"));
      !error.empty())
    return Fail(QPACK_SIGN, error);
  return QPACK_OK;
}
