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
      {{"dayweaver", "x--mcp"}, Mode::desktop},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_mode(c.args), c.mode) << c.args.back();
}

}  // namespace
}  // namespace dayweaver::app
