#include "app/mode.h"

#include <gtest/gtest.h>

#include <vector>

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
  for (const auto& c : cases) EXPECT_EQ(choose_mode(c.args), c.mode) << c.args.back();
}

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

}  // namespace
}  // namespace dayweaver::app
