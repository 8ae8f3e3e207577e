#include "package_file.h"

#include "protected_objects.h"
#include "resource.h"

namespace {

constexpr char PACKAGE_TYPE[] = "PACKAGE";

}  // namespace

bool WritePackageFile(const SystemCalls& system, const char* tempDirectory, char (&packageFile)[PATH_BUFFER_SIZE],
                      SECURITY_ATTRIBUTES* security, HeldHandle& held) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_PACKAGE), PACKAGE_TYPE);
  const DWORD length = resource ? SizeofResource(nullptr, resource) : 0;
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;

  // Held open, the file must still let the decoder read it.
  HANDLE file = security == nullptr
                    ? system.OpenFile(packageFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0)
                    : RemakeProtectedFile(system, tempDirectory, packageFile, security, GENERIC_WRITE, FILE_SHARE_READ);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool complete = bytes != nullptr && WriteFile(file, bytes, length, &written, nullptr) && written == length;
  if (complete && security != nullptr) {
    held.Reset(file);
    return true;
  }
  const bool closed = CloseHandle(file) != FALSE;
  if (complete && closed) return true;
  DeleteFileA(packageFile);
  return false;
}
