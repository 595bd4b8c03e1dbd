/*
 * Checks save_text_file against real files in a temporary directory: what it writes, what it keeps
 * and what a failed save leaves behind. The tests compare the bytes on disk and list the
 * directory, so a stray file left beside the target would show up. The last test lowers a limit of
 * the whole process to make a write fail, and puts it back before checking the outcome.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "reports/reports.h"
#include "testkit/testkit.h"

namespace dayweaver::reports {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// Binary mode keeps \r\n as stored. A file that can't be opened also reads as "", so only the
// directory listing proves that an empty file exists.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void write(const fs::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// Sorted because directory_iterator gives no fixed order.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveTextFile, CreatesAndReplacesExactlyAndLeavesNothingBeside) {
  TempDir dir;
  const std::string path = dir.file("Week 11 – report.md");
  const std::string text = "# Week\n\n- Café 🌅\r\n- no newline at the end";
  ASSERT_TRUE(save_text_file(path, text));
  EXPECT_EQ(read(path), text);

  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(save_text_file(path, "short"));
  EXPECT_EQ(read(path), "short");
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits from st_mode and leaves the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);  // a replaced file keeps its permissions

  ASSERT_TRUE(save_text_file(path, ""));
  EXPECT_EQ(read(path), "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Week 11 – report.md"});
}

TEST(SaveTextFile, WritesThroughALinkToItsTarget) {
  TempDir dir;
  write(dir.path() / "real.md", "old");
  fs::create_symlink(dir.path() / "real.md", dir.path() / "link.md");
  ASSERT_TRUE(save_text_file(dir.file("link.md"), "new"));
  // Renaming a new file over the link's own path would replace the link and leave real.md with its
  // old text.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.md"));
  EXPECT_EQ(read(dir.path() / "real.md"), "new");
}

TEST(SaveTextFile, FailuresNameTheSystemsReasonAndLeaveNoTrace) {
  TempDir dir;
  fs::create_directories(dir.path() / "folder" / "inside");
  struct Case {
    std::string path;
    const char* error;
  } cases[] = {
      {dir.file("missing/report.md"), "Couldn't save the file: No such file or directory"},
      {dir.file("folder"), "Couldn't save the file: Is a directory"},
      {"", "Couldn't save the file: No such file or directory"},
      // The system would see only the part before the NUL: a different file.
      {dir.file("report.md") + std::string(1, '\0') + "x", "Couldn't save the file: Invalid argument"},
  };
  for (const auto& c : cases) {
    auto saved = save_text_file(c.path, "text");
    ASSERT_FALSE(saved) << c.path;
    EXPECT_EQ(saved.error(), c.error) << c.path;
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
  EXPECT_EQ(names_in(dir.path() / "folder"), std::vector<std::string>{"inside"});
}

// A write that fails half-way (here: past the file-size limit) must not cost the old contents.
TEST(SaveTextFile, AWriteFailingHalfWayKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("report.md");
  write(path, "the old report");
  struct sigaction ignore {
  }, previous{};
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG instead.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit drops, so the process may raise it again afterwards without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  auto saved = save_text_file(path, std::string(100'000, 'x'));

  // Restored before the result is checked, since a failing ASSERT returns at once and would leave
  // the limit on for later tests.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Couldn't save the file: File too large");
  EXPECT_EQ(read(path), "the old report");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"report.md"});
}

}  // namespace
}  // namespace dayweaver::reports
