#pragma once

#include <windows.h>

#include "handle_files.h"
#include "held_handle.h"
#include "paths.h"
#include "protected_descriptor.h"
#include "system_calls.h"
#include "unpack_pipeline.h"

// The run's temporary objects, the package file, the bundle file and the extraction directory, in
// the one place that knows where they are made, under which names and with which protection, that
// holds them while the run relies on them, checks that what it reaches again is what it made, and
// removes them.
//
// Where: an elevated run's objects go into the system's own temporary directory, every other run's
// into the user's (GetAnsiTempPath). That directory is opened once and held; every object is made
// and reached again through its handle, by the object's bare name, never through a path that
// someone could re-aim meanwhile.
//
// Names: every name has the form "vekXXXX.tmp" (four hexadecimal digits), and every object is
// created where nothing may stand: a file, a directory or a link at the name makes the creation fail
// (a link is never followed).
//  - An unelevated run takes each name from GetTempFileNameA with the prefix "vek", which creates
//    an empty file under it by path; that file is deleted and the object made anew in its place. A
//    name that cannot be taken over so (another launcher took it meanwhile, or someone holds it
//    open) gives way to a fresh one, up to TEMP_NAME_ATTEMPTS in all.
//  - An elevated run makes its names itself, inside the held directory, from a number the system
//    gives (TempNumber) counting up through all 65,535 numbers: nothing is ever made by a path, and
//    a name someone else took is passed over. EXIT_NO_TEMP_NAME when every one is taken, as
//    GetTempFileNameA fails then too.
//
// Protection: each object is made under the protected descriptor of its kind of run.
//
// Holds: the package file and the bundle file are held open, shared with nobody, from their
// creation until they are deleted through the same handle; they are made to be deleted when their
// last handle closes (delete on close), so that a run that ends any other way, killed or crashed,
// leaves neither behind. The extraction directory is held from
// its creation (one call makes it and opens it) until the setup program has ended, shared for
// reading and writing but never for deletion, so that nobody can rename or delete it and put another
// in its place; the setup program can still list it and make it its current directory. For its
// removal it is opened again inside the temporary directory, as itself, checked to be the very
// directory made (the same volume and file identity), and removed through that handle.
//
// Dead runs: a run killed, crashed or cut off by a power loss cannot remove its extraction directory,
// and files it held may outlive a power loss. Each run, once it holds the temporary directory,
// removes such leftovers of its own kind of run (RemoveDeadRuns) before it makes anything.
//
// A run that fails removes its extraction directory (RemoveExtractionDirectory) and lets its files
// go, which deletes them.
class RunObjects {
 public:
  // Fresh names tried for an object whose name could not be taken over, before the run gives up.
  static constexpr int TEMP_NAME_ATTEMPTS = 10;

  explicit RunObjects(const SystemCalls& system) : system_(system) {}
  RunObjects(const RunObjects&) = delete;
  RunObjects& operator=(const RunObjects&) = delete;

  // Finds the temporary directory and holds it; an elevated run also builds its descriptor.
  // EXIT_OK, EXIT_NO_TEMP_PATH, or EXIT_NO_TEMP_NAME for a directory that is not there (no name can
  // be made in it).
  int FindTemporaryDirectory();
  // Removes what earlier runs of the same kind that died left in the temporary directory
  // (RemoveDeadRuns), before the run makes anything of its own.
  void ClearDeadRuns();
  // Whether the temporary directory's volume has `needed` bytes free for this user. When it has not,
  // its root ("C:\\") goes into `root`; when that cannot be told, the run goes on (true).
  bool HasRoomFor(ULONGLONG needed, char (&root)[PATH_BUFFER_SIZE]) const;
  // The first name: the package file, holding `length` bytes from `bytes` (nullptr for a launcher
  // that carries no package), written beside the caller, who waits through `waiter`. EXIT_OK,
  // EXIT_NO_TEMP_NAME, or EXIT_PACKAGE_WRITE when no file can be made or filled (a file that cannot
  // be filled is deleted again).
  int MakePackageFile(const void* bytes, DWORD length, ThreadWaiter& waiter);
  // The second name: the bundle file, empty, open for writing and reading. EXIT_OK,
  // EXIT_NO_TEMP_NAME, or EXIT_BUNDLE_OPEN when no file can be made.
  int MakeBundleFile();
  // The third name: the extraction directory. EXIT_OK, EXIT_NO_TEMP_NAME, or EXIT_ENTRY_CREATE when
  // no directory can be made.
  int MakeExtractionDirectory();

  HANDLE BundleFile() const { return bundle_.Get(); }
  // Whether the run is elevated (known once the temporary directory is found).
  bool Elevated() const { return elevated_; }
  // The extraction directory's path, as the entries' paths and the launch path begin.
  const char* ExtractionDirectory() const { return directoryPath_; }

  void DeletePackageFile() { Delete(package_); }
  void DeleteBundleFile() { Delete(bundle_); }
  // Whether `path` leads to the held extraction directory itself.
  bool LeadsToExtractionDirectory(const char* path) const;
  // Lets go of the extraction directory and removes it with everything in it (RemoveTree, twice),
  // when what opens under its name is still the directory made. Entries that another program holds
  // are tried again after the pauses of the retry schedule, until none is held or the schedule
  // ends; what cannot be removed then stays. Nothing when no directory is held.
  void RemoveExtractionDirectory();

 private:
  // Takes a fresh name into `path` and makes the object there: a file, or with `directory` a
  // directory, held in `held` with `access` and `share`. EXIT_OK, EXIT_NO_TEMP_NAME, or `failure`
  // when no name could be taken over.
  int MakeObject(char (&path)[PATH_BUFFER_SIZE], bool directory, ACCESS_MASK access, ULONG share, HeldHandle& held,
                 int failure);
  // MakeObject's two ways: a name of GetTempFileNameA's taken over, and a name of the run's own.
  int TakeOverSystemName(char (&path)[PATH_BUFFER_SIZE], ULONG kind, ACCESS_MASK access, ULONG share,
                         HeldHandle& held, int failure);
  int MakeOwnName(char (&path)[PATH_BUFFER_SIZE], ULONG kind, ACCESS_MASK access, ULONG share, HeldHandle& held,
                  int failure);
  void Delete(HeldHandle& held);
  // Opens the extraction directory again inside the temporary directory, as itself, with the right
  // to delete it when `forDeletion`. INVALID_HANDLE_VALUE when it cannot be opened so, or when what
  // opened is not the very directory made: `foreign` is then set, and nothing more may be tried.
  HANDLE OpenMadeDirectory(bool forDeletion, bool& foreign) const;

  const SystemCalls& system_;
  bool elevated_ = false;
  ProtectedDescriptor descriptor_;
  PSECURITY_DESCRIPTOR security_ = nullptr;
  char temporaryDirectory_[PATH_BUFFER_SIZE] = {};
  HeldHandle base_;
  char packagePath_[PATH_BUFFER_SIZE] = {};
  HeldHandle package_;
  char bundlePath_[PATH_BUFFER_SIZE] = {};
  HeldHandle bundle_;
  char directoryPath_[PATH_BUFFER_SIZE] = {};
  HeldHandle directory_;
  FileIdentity directoryMade_;
};
