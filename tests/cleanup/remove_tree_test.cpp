// RemoveTree on real directories, held by handles as the run holds its extraction directory.
#include "remove_tree.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handle_files.h"
#include "process_support.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Everything below `root`, as sorted relative paths with "/" for directories.
std::vector<std::string> Contents(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string relative = fs::relative(it->path(), root).generic_string();
    if (it->is_directory() && !it->is_symlink()) relative += "/";
    out.push_back(relative);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Lays out a tree: paths ending in "/" are directories, a leading "!" makes a read-only file.
void Lay(const fs::path& root, const std::vector<std::string>& entries) {
  fs::create_directories(root);
  for (std::string entry : entries) {
    const bool readOnly = entry[0] == '!';
    if (readOnly) entry.erase(0, 1);
    if (entry.back() == '/') {
      fs::create_directories(root / entry);
      continue;
    }
    fs::create_directories((root / entry).parent_path());
    WriteBytes(root / entry, ToBytes(entry));
    if (readOnly) SetFileAttributesA((root / entry).string().c_str(), FILE_ATTRIBUTE_READONLY);
  }
}

// Opens the directory as the run does for its removal (`access` beside listing and reading
// attributes: DELETE, or nothing where another program holds it), or an entry of it, held
// meanwhile as another program would, without sharing deletion.
HANDLE OpenDirectory(const fs::path& directory, DWORD access) {
  return CreateFileW(directory.wstring().c_str(), access | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Removes the directory through such a handle, twice as the run does; the first call's result.
// The directory goes when the handle is closed.
TreeRemoval RemoveHeld(const fs::path& directory, DWORD access = DELETE) {
  HANDLE held = OpenDirectory(directory, access);
  if (held == INVALID_HANDLE_VALUE) return TreeRemoval{false, -1};
  const TreeRemoval first = RemoveTree(held);
  RemoveTree(held);
  CloseHandle(held);
  return first;
}

struct TreeCase {
  std::string what;
  std::vector<std::string> entries;
  std::vector<std::string> heldByAnother;  // entries another program holds open without sharing deletion
  TreeRemoval result;
  std::vector<std::string> remains;  // relative to the tree's parent; "tree/" is the tree itself
};

void PrintTo(const TreeCase& c, std::ostream* out) { *out << c.what; }

class Trees : public ::testing::TestWithParam<TreeCase> {
 protected:
  void TearDown() override {
    // Read-only files left by a case must become deletable for the area's own removal.
    for (const auto& entry : fs::recursive_directory_iterator(area_.path())) {
      SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  TempDir area_;
};

TEST_P(Trees, AreRemovedAsFarAsTheSystemAllows) {
  const fs::path tree = area_.path() / "tree";
  Lay(tree, GetParam().entries);
  WriteBytes(area_.path() / "sibling.txt", ToBytes("not part of the tree"));
  std::vector<HANDLE> holds;
  for (const std::string& entry : GetParam().heldByAnother) {
    holds.push_back(entry.back() == '/' ? OpenDirectory(tree / entry, 0)
                                        : CreateFileW((tree / entry).wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                      nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(holds.back(), INVALID_HANDLE_VALUE) << entry;
  }
  const TreeRemoval removal = RemoveHeld(tree);
  for (HANDLE hold : holds) CloseHandle(hold);
  EXPECT_EQ(removal.removed, GetParam().result.removed);
  EXPECT_EQ(removal.held, GetParam().result.held) << "entries counted as held by another program";
  std::vector<std::string> expected = GetParam().remains;
  expected.push_back("sibling.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Contents(area_.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Trees,
    ::testing::Values(
        TreeCase{"Empty", {}, {}, {true, 0}, {}},
        TreeCase{"OneFileWhichIsAlsoTheLastEntry", {"only.txt"}, {}, {true, 0}, {}},
        TreeCase{"FilesOnly", {"a.txt", "b.dll", "c.exe", "z.last"}, {}, {true, 0}, {}},
        TreeCase{"Nested", {"a.txt", "x/b.txt", "x/y/c.txt", "x/y/z/", "w/d.txt", "w/v/"}, {}, {true, 0}, {}},
        // A read-only file stays for good: nothing to try again.
        TreeCase{"ReadOnlyFileTwoLevelsDown",
                 {"a.txt", "x/b.txt", "!x/y/ro.txt", "x/y/c.txt", "x/q/e.txt", "w/d.txt"},
                 {},
                 {false, 0},
                 {"tree/", "tree/x/", "tree/x/y/", "tree/x/y/ro.txt"}},
        // What another program holds stays, and is counted so that the run tries again.
        TreeCase{"FilesHeldByAnotherProgram",
                 {"a.txt", "held.log", "x/b.txt", "x/held.dll", "w/d.txt"},
                 {"held.log", "x/held.dll"},
                 {false, 2},
                 {"tree/", "tree/held.log", "tree/x/", "tree/x/held.dll"}},
        // A folder held as another program's current directory is emptied all the same; it alone
        // stays, counted once.
        TreeCase{"FolderHeldByAnotherProgram",
                 {"a.txt", "x/b.txt", "x/y/c.txt", "w/d.txt"},
                 {"x/"},
                 {false, 1},
                 {"tree/", "tree/x/"}},
        TreeCase{"HeldAndReadOnlyTogether",
                 {"!ro.txt", "x/held.log", "x/c.txt"},
                 {"x/held.log"},
                 {false, 1},
                 {"tree/", "tree/ro.txt", "tree/x/", "tree/x/held.log"}}),
    [](const auto& info) { return info.param.what; });

// Names in any script, as a setup program makes them through the wide calls, go like every other.
TEST(RemoveTree, RemovesNamesOutsideTheAnsiCodePage) {
  TempDir area;
  const fs::path tree = area.path() / "tree";
  fs::create_directories(tree / L"\u5f20\u4f1f");
  WriteBytes(tree / L"\u0416\u0443\u043a.log", ToBytes("log"));
  WriteBytes(tree / L"\u5f20\u4f1f" / L"\u0395\u03bb\u03ad\u03bd\u03b7.txt", ToBytes("text"));
  EXPECT_TRUE(RemoveHeld(tree).removed);
  EXPECT_TRUE(Contents(area.path()).empty());
}

// The paths of a deep tree no longer matter: every entry is reached through its directory's handle.
TEST(RemoveTree, ATreeDeeperThanAPathCanSpellGoesWhole) {
  TempDir area;
  fs::path deepest = area.path() / "tree";
  for (int level = 0; level < 40; ++level) deepest /= "level-with-a-long-name";
  fs::create_directories(L"\\\\?\\" + deepest.wstring());
  HANDLE file = CreateFileW((L"\\\\?\\" + (deepest / "bottom.txt").wstring()).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(RemoveHeld(area.path() / "tree").removed);
  EXPECT_TRUE(Contents(area.path()).empty());
}

// A file held open without letting it be deleted stays, with its directory; a second pass through
// the same handle, once it is let go, removes the rest.
TEST(RemoveTree, WhatIsHeldOpenStaysAndASecondPassTakesItLater) {
  TempDir area;
  const fs::path tree = area.path() / "tree";
  Lay(tree, {"a.txt", "x/held.txt"});
  HANDLE held = CreateFileW((tree / "x" / "held.txt").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE directory = OpenDirectory(tree, DELETE);
  const TreeRemoval first = RemoveTree(directory);
  EXPECT_FALSE(first.removed);
  EXPECT_EQ(first.held, 1);
  // The tree is held for deletion, so it cannot be listed meanwhile; its entries are looked up.
  EXPECT_FALSE(fs::exists(tree / "a.txt"));
  EXPECT_TRUE(fs::exists(tree / "x" / "held.txt"));
  CloseHandle(held);
  const TreeRemoval second = RemoveTree(directory);
  EXPECT_TRUE(second.removed);
  EXPECT_EQ(second.held, 0);
  CloseHandle(directory);
  EXPECT_TRUE(Contents(area.path()).empty());
}

// A tree that another program holds (its current directory), which the run can then open only
// without the right to delete it, is emptied all the same; it alone stays, held.
TEST(RemoveTree, ATreeOpenedWithoutTheRightToDeleteItIsEmptiedAndStaysHeld) {
  TempDir area;
  const fs::path tree = area.path() / "tree";
  Lay(tree, {"a.txt", "x/b.txt"});
  const TreeRemoval removal = RemoveHeld(tree, 0);
  EXPECT_FALSE(removal.removed);
  EXPECT_EQ(removal.held, 1);
  EXPECT_EQ(Contents(area.path()), std::vector<std::string>{"tree/"});
}

// A link inside the tree is never walked into, and deleting it never reaches what it points at.
// Wine cannot make such a link (its CreateSymbolicLinkA makes nothing), so a Unix symbolic link to a
// folder outside is laid beforehand; the test lays the rest of the tree itself, every run. Wine
// lists the link as a directory that is a reparse point, but opens the folder it points at: that
// is not what was listed, so the link stays (Windows opens the link itself and deletes it).
TEST(RemoveTree, NeverFollowsALinkOutOfTheTree) {
  const fs::path area = fs::path(BinaryDirectory()).parent_path() / "cleanup-link-area";
  ASSERT_TRUE(fs::exists(area / "tree" / "dirlink")) << "laid out by make_link_tree.sh";
  Lay(area / "tree", {"a.txt", "sub/b.txt"});
  RemoveHeld(area / "tree");
  EXPECT_EQ(ReadBytes(area / "outside" / "canary.txt"), ToBytes("canary\n"));
  EXPECT_EQ(ReadBytes(area / "outside" / "inner" / "deep.txt"), ToBytes("inner\n"));
  EXPECT_FALSE(fs::exists(area / "tree" / "a.txt"));
  EXPECT_FALSE(fs::exists(area / "tree" / "sub"));
}

// Identities tell the very object: the same directory reached twice is the same, another one made
// in its place is not, and the 128-bit id is read where the volume gives it (the 64-bit index alone
// is not unique on ReFS).
TEST(FileIdentities, TellTheVeryObject) {
  TempDir area;
  const fs::path first = area.path() / "first";
  fs::create_directory(first);
  const auto open = [](const fs::path& path) {
    return CreateFileW(path.wstring().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  };
  HANDLE a = open(first), b = open(first);
  FileIdentity one, again;
  ASSERT_TRUE(IdentityOf(a, one));
  ASSERT_TRUE(IdentityOf(b, again));
  CloseHandle(a);
  CloseHandle(b);
  EXPECT_TRUE(one == again);
  EXPECT_EQ(one.kind, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  FILE_ID_INFO wide;
  HANDLE c = open(first);
  if (GetFileInformationByHandleEx(c, FileIdInfo, &wide, sizeof wide)) {
    EXPECT_EQ(std::memcmp(one.id, wide.FileId.Identifier, sizeof one.id), 0);
    EXPECT_EQ(one.volume, wide.VolumeSerialNumber);
  }
  CloseHandle(c);
  fs::remove(first);
  fs::create_directory(area.path() / "other");
  fs::create_directory(first);
  HANDLE d = open(first);
  FileIdentity replaced;
  ASSERT_TRUE(IdentityOf(d, replaced));
  CloseHandle(d);
  EXPECT_FALSE(one == replaced);
}

}  // namespace
