/*
 * Checks how the program's arguments choose between the window, the command line and the MCP
 * server, and how `--data-dir` is taken out of them. The first two tests are plain tables over
 * choose_mode. The last follows one row through two steps: take_data_dir answers the arguments
 * that remain, and app_data_folder then has to name the folder that was given.
 */
#include "app/mode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/paths.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

TEST(Mode, OnlyTheExactWordAnywhereChoosesTheMcpServer) {
  struct Case {
    std::vector<const char*> args;
    Mode mode;
  } cases[] = {
      {{"dayweaver"}, Mode::desktop},
      {{"dayweaver", "--mcp"}, Mode::mcp},
      {{"--mcp"}, Mode::mcp},  // the program path counts too
      {{"dayweaver", "--verbose", "--mcp", "extra"}, Mode::mcp},
      {{"dayweaver", "--MCP"}, Mode::desktop},
      {{"dayweaver", "-mcp"}, Mode::desktop},
      {{"dayweaver", "--mcp=1"}, Mode::desktop},
      {{"dayweaver", "--mcpx"}, Mode::desktop},
      {{"dayweaver", "x--mcp"}, Mode::command_line},  // a word, not the MCP server
  };
  // EXPECT lets the remaining rows run after a failure. The last argument labels the row, so no
  // row may have an empty list.
  for (const auto& c : cases) EXPECT_EQ(choose_mode(c.args), c.mode) << c.args.back();
}

// The argument after the program path decides: "--automation today" opens the window although a
// word follows. Help and version are options that still go to the command line, and `--mcp` wins
// over a word before it.
TEST(Mode, AWordFirstChoosesTheCommandLineAndAnOptionTheWindow) {
  struct Case {
    std::vector<const char*> args;
    Mode mode;
  } cases[] = {
      {{"dayweaver", "today"}, Mode::command_line},
      {{"dayweaver", "add", "Buy milk", "--today"}, Mode::command_line},
      {{"dayweaver", "tody"}, Mode::command_line},  // told it is no command, not a window
      {{"dayweaver", "--help"}, Mode::command_line},
      {{"dayweaver", "-h"}, Mode::command_line},
      {{"dayweaver", "--version"}, Mode::command_line},
      {{"dayweaver", "--automation"}, Mode::desktop},
      {{"dayweaver", "--automation", "today"}, Mode::desktop},
      {{"dayweaver", ""}, Mode::desktop},
      {{"dayweaver", "today", "--mcp"}, Mode::mcp},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_mode(c.args), c.mode) << c.args.back();
}

TEST(Mode, DataDirIsTakenOutWhereverItStandsAndNamesTheDataFolder) {
  // A relative folder is resolved against the working directory and tidied, so "plans/../work"
  // becomes this path plus "/work". An absolute one keeps even its trailing slash.
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> rest;
    std::optional<std::string> folder;  // none: refused
  } cases[] = {
      {{"dayweaver", "--data-dir", "/srv/plan", "--mcp"}, {"dayweaver", "--mcp"}, "/srv/plan"},
      {{"dayweaver", "--mcp", "--data-dir=/srv/plan/"}, {"dayweaver", "--mcp"}, "/srv/plan/"},
      {{"dayweaver", "today", "--data-dir", "plans/../work"}, {"dayweaver", "today"}, here + "/work"},
      {{"dayweaver", "--data-dir"}, {}, std::nullopt},
      {{"dayweaver", "--data-dir="}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Cleared for each row and put back after it, so a folder left by the row before cannot make
    // this one pass.
    testkit::ScopedEnv variable(kDataDirVariable, std::nullopt);
    auto rest = take_data_dir(c.args);
    ASSERT_EQ(rest.has_value(), c.folder.has_value()) << c.args.back();
    if (!rest) {
      EXPECT_EQ(rest.error(), "--data-dir needs a folder.");
      continue;
    }
    // Copied into strings so that the comparison goes by text.
    EXPECT_EQ(std::vector<std::string>(rest->begin(), rest->end()), c.rest);
    EXPECT_EQ(app_data_folder()->string(), *c.folder);
  }
}

}  // namespace
}  // namespace dayweaver::app
