#include "package_file.h"

#include "protected_objects.h"
#include "resource.h"

namespace {

constexpr char PACKAGE_TYPE[] = "PACKAGE";
// A package of several GiB is written in pieces: a system may write less than asked in one call
// (Linux, under Wine, at most 2 GiB).
constexpr DWORD WRITE_CHUNK = DWORD{64} << 20;

// Writes all `length` bytes; false when a write fails or makes no progress.
bool WriteWhole(HANDLE file, const void* bytes, DWORD length) {
  const auto* at = static_cast<const BYTE*>(bytes);
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(file, at, length < WRITE_CHUNK ? length : WRITE_CHUNK, &written, nullptr) || written == 0) return false;
    at += written;
    length -= written;
  }
  return true;
}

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
  const bool complete = bytes != nullptr && WriteWhole(file, bytes, length);
  if (complete && security != nullptr) {
    held.Reset(file);
    return true;
  }
  const bool closed = CloseHandle(file) != FALSE;
  if (complete && closed) return true;
  DeleteFileA(packageFile);
  return false;
}
