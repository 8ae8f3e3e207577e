#include "launcher_output.h"

#include <cstdio>
#include <memory>

#include "exit_status.h"
#include "file_bytes.h"
#include "messages.h"
#include "scratch_directory.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int WriteLauncherOutput(const ImagePieces& pieces, LauncherImage& launcher, const SigningRequest& signing,
                        const std::string& output) {
  ScratchDirectory work(output);
  std::string finished = work.File("launcher.exe");
  {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(finished.c_str(), "wb"));
    if (!out) return Fail(QPACK_OUTPUT, "cannot write " + output + ": " + SystemReason());
    if (std::string error = WriteImagePieces(pieces, launcher.image.ChecksumOffset(), out.get()); !error.empty())
      return Fail(QPACK_OUTPUT, "cannot write " + output + ": " + error + " (" + SystemReason() + ")");
    if (std::fclose(out.release()) != 0) return Fail(QPACK_OUTPUT, "cannot write " + output + ": " + SystemReason());
  }
  launcher.file.Close();
  if (signing.Requested()) {
    const std::string unsignedPath = finished;
    if (const int code = SignInto(unsignedPath, signing, work, output, finished); code != QPACK_OK) return code;
  }
  if (!MoveOver(finished, output)) return Fail(QPACK_OUTPUT, "cannot write " + output + ": " + SystemReason());
  return QPACK_OK;
}
