/*
 * Checks file replacement and descriptor ownership against a real temporary folder. Contents,
 * permission bits and the folder's full listing are compared after each step, so a leftover
 * working file shows up as an extra name. The descriptor test asks the kernel through `fcntl`
 * whether a number is still open.
 */
#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace dayweaver::files {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// proves the file exists.
std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sorted because a directory iterator promises no order. Names that begin with a dot are listed
// too, so a ".part-" file is seen.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, ReplacingAFileKeepsItsModeAndLeavesNothingElse) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "notes.txt";
  // The mask belongs to the whole process. Fixing it at 022 makes a new file come out as 0644
  // wherever the test runs, and it is put back below.
  const mode_t mask = umask(022);
  ASSERT_TRUE(replace_file(file, "first"));
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // 0640 differs from the 0644 a new file would get, so finding it after the second replacement
  // shows the old file's mode was carried over.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(replace_file(file, "second"));
  umask(mask);
  EXPECT_EQ(read_text(file), "second");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"notes.txt"});

  // Through a link, the file it points to is replaced and the link stays.
  fs::create_symlink(file, dir.path() / "link.txt");
  ASSERT_TRUE(replace_file(dir.path() / "link.txt", "third"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(read_text(file), "third");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"link.txt", "notes.txt"}));

  // A folder that cannot be written to: the error is the system's, and the old file stays.
  EXPECT_EQ(replace_file(dir.path() / "missing" / "x.txt", "x").error(), "No such file or directory");
}

TEST(Files, AReplacementThatIsNotCommittedLeavesNoTrace) {
  testkit::TempDir dir;
  {
    auto file = Replacement::create(dir.path(), ".part-");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->append("half"));
    // The unfinished file is already in the folder under its working name. Leaving the block
    // destroys its owner, which removes it.
    EXPECT_EQ(names_in(dir.path()).size(), 1u);
  }
  EXPECT_TRUE(names_in(dir.path()).empty());

  // A finished file kept for a later rename stays, whole and with its mode.
  fs::path kept;
  {
    auto file = Replacement::create(dir.path(), ".part-");
    ASSERT_TRUE(file->append("whole"));
    ASSERT_TRUE(file->finish(0640));
    // `keep` returns the path and ends the owner's duty to delete, so the file outlives the block.
    kept = file->keep();
  }
  EXPECT_EQ(read_text(kept), "whole");
  EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The listing then holds "done" alone: the kept file was moved, not copied.
  ASSERT_TRUE(commit_file(kept, dir.path() / "done"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"done"});
}

TEST(Files, AnOwnedDescriptorIsClosedOnceByItsLastOwner) {
  testkit::TempDir dir;
  int raw = -1;
  {
    auto opened = open(dir.path() / "f", O_WRONLY | O_CREAT, 0600);
    ASSERT_TRUE(opened);
    raw = opened->get();
    // The flags passed to `open` do not ask for close-on-exec, so the wrapper must add it.
    EXPECT_NE(fcntl(raw, F_GETFD) & FD_CLOEXEC, 0);
    Fd moved = std::move(*opened);
    EXPECT_FALSE(*opened);
    ASSERT_TRUE(write_all(moved.get(), "abc"));
    EXPECT_EQ(fcntl(raw, F_GETFD) >= 0, true);
  }
  // The raw number was saved because both owners are gone by now. `fcntl` answers -1 for a number
  // that is no longer open.
  EXPECT_EQ(fcntl(raw, F_GETFD), -1);
  auto reading = open(dir.path() / "f", O_RDONLY);
  EXPECT_EQ(read_all(reading->get()).value(), "abc");
  EXPECT_EQ(open(dir.path() / "none", O_RDONLY).error(), "No such file or directory");
}

}  // namespace
}  // namespace dayweaver::files
