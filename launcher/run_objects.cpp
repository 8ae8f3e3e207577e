#include "run_objects.h"

#include <cstring>

#include "ansi_path.h"
#include "dead_runs.h"
#include "exit_codes.h"
#include "remove_tree.h"
#include "retry_schedule.h"
#include "temp_path.h"

namespace {

constexpr char TEMP_PREFIX[] = "vek";
// A package of several GiB is written in pieces: a system may write less than asked in one call
// (Linux, under Wine, at most 2 GiB).
constexpr DWORD WRITE_CHUNK = DWORD{64} << 20;
// Names that GetTempFileNameA makes ("vek" and four hexadecimal digits, ".tmp") and more fit.
constexpr int NAME_SIZE = 32;
// The numbers of the temporary names: 1 to 65,535, as GetTempFileNameA uses them.
constexpr UINT LAST_TEMP_NUMBER = 0xFFFF;

// The name "vekXXXX.tmp" of `number`, as GetTempFileNameA spells it.
bool OwnName(UINT number, wchar_t (&name)[NAME_SIZE]) {
  constexpr wchar_t DIGITS[] = L"0123456789ABCDEF";
  const wchar_t spelled[] = {L'v', L'e', L'k', DIGITS[(number >> 12) & 15], DIGITS[(number >> 8) & 15],
                             DIGITS[(number >> 4) & 15], DIGITS[number & 15], L'.', L't', L'm', L'p', L'\0'};
  static_assert(sizeof spelled <= sizeof name, "the name fits");
  lstrcpynW(name, spelled, NAME_SIZE);
  return number >= 1 && number <= LAST_TEMP_NUMBER;
}

// Writes `directory` (ending in a backslash) and the ASCII `name` into the zero-filled `path`;
// false when it does not fit.
bool JoinName(const char* directory, const wchar_t* name, char (&path)[PATH_BUFFER_SIZE]) {
  std::memset(path, 0, PATH_BUFFER_SIZE);
  const int directoryLength = lstrlenA(directory);
  const int nameLength = lstrlenW(name);
  if (static_cast<std::size_t>(directoryLength + nameLength) >= PATH_BUFFER_SIZE) return false;
  std::memcpy(path, directory, static_cast<std::size_t>(directoryLength));
  for (int at = 0; at < nameLength; ++at) path[directoryLength + at] = static_cast<char>(name[at]);
  return true;
}

// The bare name that ends `path` (after its last backslash), in wide characters; false when it
// does not fit.
bool BareName(const char* path, wchar_t (&name)[NAME_SIZE]) {
  const char* slash = LastBackslash(path);
  const char* bare = slash != nullptr ? slash + 1 : path;
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bare, -1, name, NAME_SIZE) > 1;
}

// A whole write of the package file, made beside the window's thread.
struct WholeWrite {
  HANDLE file;
  const BYTE* bytes;
  DWORD length;
  bool written = false;
};

// Writes all the bytes; `written` stays false when a write fails or makes no progress.
void WriteWhole(void* context, ThreadWaiter* between) {
  auto& write = *static_cast<WholeWrite*>(context);
  while (write.length > 0) {
    if (between != nullptr) between->Meanwhile();
    DWORD written = 0;
    if (!WriteFile(write.file, write.bytes, write.length < WRITE_CHUNK ? write.length : WRITE_CHUNK, &written, nullptr) ||
        written == 0)
      return;
    write.bytes += written;
    write.length -= written;
  }
  write.written = true;
}

}  // namespace

int RunObjects::FindTemporaryDirectory() {
  elevated_ = system_.ProcessIsElevated();
  if (!GetAnsiTempPath(system_, elevated_, temporaryDirectory_)) return EXIT_NO_TEMP_PATH;
  if (!descriptor_.BuildForProcessToken(elevated_ ? ProtectedDescriptor::Run::Elevated : ProtectedDescriptor::Run::Unelevated))
    return EXIT_NO_TEMP_PATH;
  security_ = descriptor_.Descriptor();
  // Held without sharing deletion: nobody can rename it, or move another in its place, while the
  // run reaches its objects in it by name. A directory that is not there takes no names.
  base_.Reset(system_.OpenFile(temporaryDirectory_, FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  return base_.Get() == INVALID_HANDLE_VALUE ? EXIT_NO_TEMP_NAME : EXIT_OK;
}

void RunObjects::ClearDeadRuns() {
  RemoveDeadRuns(system_, base_.Get(), RunOwnership{elevated_, descriptor_.User()});
}

bool RunObjects::HasRoomFor(ULONGLONG needed, char (&root)[PATH_BUFFER_SIZE]) const {
  ULONGLONG available = 0;
  return !system_.VolumeSpace(temporaryDirectory_, root, PATH_BUFFER_SIZE, available) || available >= needed;
}

int RunObjects::MakeObject(char (&path)[PATH_BUFFER_SIZE], bool directory, ACCESS_MASK access, ULONG share,
                           HeldHandle& held, int failure) {
  // The package and bundle files go with the run's last handle to them, whatever ends the process:
  // a run killed or crashed leaves neither behind.
  const ULONG kind = directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE;
  return elevated_ ? MakeOwnName(path, kind, access, share, held, failure)
                   : TakeOverSystemName(path, kind, access, share, held, failure);
}

int RunObjects::MakeOwnName(char (&path)[PATH_BUFFER_SIZE], ULONG kind, ACCESS_MASK access, ULONG share,
                            HeldHandle& held, int failure) {
  const UINT first = system_.TempNumber();
  for (UINT tried = 0; tried < LAST_TEMP_NUMBER; ++tried) {
    const UINT number = (first + tried) % LAST_TEMP_NUMBER + 1;
    wchar_t name[NAME_SIZE];
    if (!OwnName(number, name) || !JoinName(temporaryDirectory_, name, path)) return EXIT_NO_TEMP_NAME;
    held.Reset(system_.OpenInside(base_.Get(), name, access, share, FILE_CREATE, kind, security_));
    if (held.Get() != INVALID_HANDLE_VALUE) return EXIT_OK;
    // Taken by someone else, or going (deleted, still open): the next number. Anything else, a
    // full disk say, ends the run as a creation that fails.
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED) return failure;
  }
  return EXIT_NO_TEMP_NAME;
}

int RunObjects::TakeOverSystemName(char (&path)[PATH_BUFFER_SIZE], ULONG kind, ACCESS_MASK access, ULONG share,
                                   HeldHandle& held, int failure) {
  for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
    std::memset(path, 0, PATH_BUFFER_SIZE);
    if (system_.TempFileName(temporaryDirectory_, TEMP_PREFIX, 0, path) == 0) return EXIT_NO_TEMP_NAME;
    wchar_t name[NAME_SIZE];
    if (!BareName(path, name)) continue;
    // The empty file the name came with goes; a file someone holds open without letting it be
    // deleted stays, and so the creation below fails and a fresh name is tried.
    HeldHandle empty;
    empty.Reset(system_.OpenInside(base_.Get(), name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   FILE_OPEN, FILE_NON_DIRECTORY_FILE, nullptr));
    if (empty.Get() != INVALID_HANDLE_VALUE) MarkForDeletion(empty.Get());
    empty.Close();
    held.Reset(system_.OpenInside(base_.Get(), name, access, share, FILE_CREATE, kind, security_));
    if (held.Get() != INVALID_HANDLE_VALUE) return EXIT_OK;
  }
  return failure;
}

int RunObjects::MakePackageFile(const void* bytes, DWORD length, ThreadWaiter& waiter) {
  const int made = MakeObject(packagePath_, false, GENERIC_WRITE | DELETE, 0, package_, EXIT_PACKAGE_WRITE);
  if (made != EXIT_OK) return made;
  WholeWrite write{package_.Get(), static_cast<const BYTE*>(bytes), length};
  if (bytes != nullptr) RunBeside(waiter, WriteWhole, &write);
  if (write.written) return EXIT_OK;
  Delete(package_);
  return EXIT_PACKAGE_WRITE;
}

int RunObjects::MakeBundleFile() {
  return MakeObject(bundlePath_, false, GENERIC_READ | GENERIC_WRITE | DELETE, 0, bundle_, EXIT_BUNDLE_OPEN);
}

int RunObjects::MakeExtractionDirectory() {
  const int made = MakeObject(directoryPath_, true, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, directory_, EXIT_ENTRY_CREATE);
  if (made != EXIT_OK) return made;
  return IdentityOf(directory_.Get(), directoryMade_) ? EXIT_OK : EXIT_ENTRY_CREATE;
}

void RunObjects::Delete(HeldHandle& held) {
  if (held.Get() != INVALID_HANDLE_VALUE) MarkForDeletion(held.Get());
  held.Close();
}

bool RunObjects::LeadsToExtractionDirectory(const char* path) const {
  HeldHandle reached;
  reached.Reset(system_.OpenFile(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  FileIdentity identity;
  return reached.Get() != INVALID_HANDLE_VALUE && IdentityOf(reached.Get(), identity) && identity == directoryMade_;
}

HANDLE RunObjects::OpenMadeDirectory(bool forDeletion, bool& foreign) const {
  wchar_t name[NAME_SIZE];
  if (!BareName(directoryPath_, name)) return INVALID_HANDLE_VALUE;
  const HANDLE opened = system_.OpenInside(base_.Get(), name,
                                           (forDeletion ? DELETE : 0) | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, FILE_DIRECTORY_FILE, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return opened;
  FileIdentity identity;
  if (IdentityOf(opened, identity) && identity == directoryMade_) return opened;
  foreign = true;
  CloseHandle(opened);
  return INVALID_HANDLE_VALUE;
}

void RunObjects::RemoveExtractionDirectory() {
  // The hold shares no deletion, not even with this run: it goes, and the directory is opened
  // again, for deletion, as itself, and removed only when it is the one made. A directory that
  // another program holds without sharing deletion (its current directory) cannot be opened for
  // deletion: it is opened without that right and emptied, and only it and what is held stay. A run
  // that made none, or removed it already, has nothing to remove.
  if (directory_.Get() == INVALID_HANDLE_VALUE) return;
  directory_.Close();
  HeldHandle again;
  const auto reopen = [&] {
    again.Close();  // it shares no deletion either: it would keep the next opening from deleting
    bool foreign = false;
    again.Reset(OpenMadeDirectory(true, foreign));
    if (again.Get() == INVALID_HANDLE_VALUE && !foreign) again.Reset(OpenMadeDirectory(false, foreign));
    return again.Get() != INVALID_HANDLE_VALUE;
  };
  if (!reopen()) return;
  RemoveTree(again.Get());
  TreeRemoval removal = RemoveTree(again.Get());
  for (int retry = 0; removal.held > 0 && RetryPause(retry) != 0; ++retry) {
    system_.Pause(RetryPause(retry));
    // Reopened each time: a directory that could not be opened for deletion may be now.
    if (!removal.removed && !reopen()) return;
    removal = RemoveTree(again.Get());
  }
}
