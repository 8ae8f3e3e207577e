/*
 * Writes a launcher to a ".partial" file beside the output, then signs it if asked and renames it
 * over the output. Every failure goes through fail, which deletes the partial file before
 * reporting through Fail.
 */
#include "launcher_output.h"

#include <cstdio>
#include <memory>

#include "commands.h"
#include "exit_status.h"
#include "file_bytes.h"
#include "messages.h"
#include "signing.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int WriteLauncherOutput(const ImagePieces& pieces, LauncherImage& launcher, const Arguments& arguments,
                        const std::string& output) {
  const std::string partial = output + ".partial";
  auto fail = [&](int code, const std::string& message) {
    std::remove(partial.c_str());
    return Fail(code, message);
  };
  {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(partial.c_str(), "wb"));
    if (!out) return fail(QPACK_OUTPUT, "cannot write " + output + ": " + SystemReason());
    // The checksum offset is passed along so WriteImagePieces can place the image checksum.
    if (std::string error = WriteImagePieces(pieces, launcher.image.ChecksumOffset(), out.get()); !error.empty())
      return fail(QPACK_OUTPUT, "cannot write " + output + ": " + error + " (" + SystemReason() + ")");
    // The close result is checked because buffered data can fail to reach the disk only at close.
    // release stops FileCloser from closing the file a second time.
    if (std::fclose(out.release()) != 0) return fail(QPACK_OUTPUT, "cannot write " + output + ": " + SystemReason());
  }
  // This comes after the partial file's block has closed it, and before signing and MoveOver.
  launcher.file.Close();
  if (arguments.Has("--certificate")) {
    if (std::string error = SignFile(partial, arguments.Value("--certificate"), arguments.Value("--key"),
                                     arguments.Value("--description"));
        !error.empty()) {
      return fail(QPACK_SIGN, error);
    }
  }
  if (!MoveOver(partial, output)) return fail(QPACK_OUTPUT, "cannot write " + output + ": " + SystemReason());
  return QPACK_OK;
}
