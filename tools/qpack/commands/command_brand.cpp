// brand: a launcher's icon, splash picture, version block, execution level and language, signed
// afresh when asked.
#include <cstdio>
#include <filesystem>

#include "arguments.h"
#include "branding.h"
#include "commands.h"
#include "exit_status.h"
#include "launcher_image.h"
#include "launcher_output.h"
#include "signing.h"

// Adds branding to an existing launcher and writes the result, signed when signing options are
// given. Checks run in a fixed order: the options come first, then exactly one launcher operand,
// at least one branding option, and the signing inputs, all before the launcher file is opened.
// Then the launcher's resources are collected and branded, with the output's own file name as the
// branded file name, and the image is laid out again. The output defaults to the launcher's own
// path when --output is absent. Option faults exit with QPACK_USAGE, unreadable or unbrandable
// input with QPACK_INPUT, and an image too large to load with QPACK_TOO_LARGE. A warning is
// printed when the launcher lost its certificate and no signing was asked for, and cleared strings
// are noted unless --quiet is given.
int RunBrand(const std::vector<std::string>& args) {
  ArgumentRules rules{{"--output"}, {"--quiet"}};
  rules.withValue.insert(BRANDING_OPTIONS.begin(), BRANDING_OPTIONS.end());
  rules.withValue.insert(SIGNING_OPTIONS.begin(), SIGNING_OPTIONS.end());
  Arguments a;
  if (std::string error = ParseArguments(args, rules, a); !error.empty()) return Fail(QPACK_USAGE, error);
  if (a.operands.size() != 1) return Fail(QPACK_USAGE, "give one launcher (see qpack brand --help)");
  Branding branding;
  if (std::string error = ParseBranding(a, branding); !error.empty()) return Fail(QPACK_USAGE, error);
  if (!branding.Any()) return Fail(QPACK_USAGE, "nothing to brand: give --icon, --splash, --version-info, ... (see qpack brand --help)");
  SigningRequest signing;
  if (std::string error = ParseSigning(a, signing); !error.empty()) return Fail(QPACK_USAGE, error);
  if (std::string fault = SigningInputFault(signing); !fault.empty()) return Fail(QPACK_INPUT, fault);

  // The launcher is read from its file while the branded one is written beside the output.
  const std::string& path = a.operands[0];
  const std::string output = a.Value("--output", path);
  LauncherImage launcher;
  if (std::string error = OpenLauncher(path, launcher); !error.empty()) return Fail(QPACK_INPUT, error);
  std::vector<ResourceItem> items;
  if (std::string error = CollectLauncherResources(launcher, items); !error.empty()) return Fail(QPACK_INPUT, path + ": " + error);
  branding.fileName = std::filesystem::path(output).filename().u8string();
  std::vector<std::string> cleared;
  if (std::string error = ApplyBranding(branding, items, cleared); !error.empty()) return Fail(QPACK_INPUT, error);
  if (!cleared.empty() && !a.Has("--quiet")) std::fprintf(stderr, "qpack: note: %s\n", ClearedStringsNote(cleared).c_str());
  ImagePieces branded;
  bool certificateRemoved = false;
  if (std::string error = LayOutLauncher(launcher, items, branded, certificateRemoved); !error.empty())
    return Fail(QPACK_INPUT, path + ": " + error);
  if (std::string why = TooLargeToLoad(ImageSizeOf(branded)); !why.empty()) return Fail(QPACK_TOO_LARGE, output + ": " + why);
  if (certificateRemoved && !signing.Requested())
    std::fprintf(stderr, "qpack: warning: %s was signed; branding breaks a signature, so the output carries none "
                         "(sign it with qpack sign, or brand and sign at once)\n", path.c_str());
  if (const int code = WriteLauncherOutput(branded, launcher, signing, output); code != QPACK_OK) return code;
  if (!a.Has("--quiet")) std::printf("%s: branded\n", output.c_str());
  return QPACK_OK;
}
