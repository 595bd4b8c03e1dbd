// The shell configuration as built: the grant, the shell functions and the front end's calls.
#include "shell/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/shell_config.h"
#include "shell/core.h"

namespace dayweaver::shell {
namespace {

// The keys of the front end's typed `ShellFunctions`: the shell functions the page calls.
std::set<std::string> typed_shell_functions() {
  std::ifstream file(DAYWEAVER_WEB_CONTRACT);
  std::stringstream text;
  text << file.rdbuf();
  std::set<std::string> names;
  std::istringstream lines(text.str());
  const std::regex key(R"(^\s*([A-Za-z_]\w*)\s*:)");
  int depth = -1;  // outside the interface
  for (std::string line; std::getline(lines, line);) {
    if (depth < 0) {
      if (line.starts_with("export interface ShellFunctions {")) depth = 1;
      continue;
    }
    std::smatch match;
    if (depth == 1 && std::regex_search(line, match, key)) names.insert(match[1]);
    depth += static_cast<int>(std::ranges::count(line, '{')) - static_cast<int>(std::ranges::count(line, '}'));
    if (depth <= 0) break;
  }
  return names;
}

// The function table, the grant and the front end's typed list are one list. A grant is matched
// by name only: a misspelt function or window in shell.json would silently grant nothing, a
// function dropped from the table would leave a grant that does nothing, a function nobody is
// granted is surface that only waits to be granted by mistake, and one granted that the page
// never calls is surface nothing needs.
TEST(Config, TheFunctionTableTheGrantAndThePagesCallsAreOneList) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  ASSERT_FALSE(config->windows.empty());
  ASSERT_FALSE(config->grants.empty());
  std::set<std::string> granted;
  for (const Grant& grant : config->grants) {
    for (const std::string& label : grant.windows) {
      EXPECT_TRUE(std::ranges::any_of(config->windows, [&](const WindowConfig& w) { return w.label == label; }))
          << "granted to an unknown window: " << label;
    }
    for (const std::string& name : grant.allow) {
      EXPECT_NE(ShellCore::find_function(name), nullptr) << "not a shell function: " << name;
      granted.insert(name);
    }
  }
  std::set<std::string> table;
  for (const ShellCore::Function& function : ShellCore::functions()) table.emplace(function.name);
  EXPECT_EQ(table, granted) << "the shell's table and the grant differ";

  const std::set<std::string> typed = typed_shell_functions();
  ASSERT_FALSE(typed.empty()) << "no ShellFunctions in " << DAYWEAVER_WEB_CONTRACT;
  for (const std::string& name : typed)
    EXPECT_TRUE(granted.contains(name)) << "the page calls it, not granted: " << name;
  for (const std::string& name : granted)
    EXPECT_TRUE(typed.contains(name)) << "granted, the page never calls it: " << name;
}

TEST(Config, ThePageGetsTheGrantedFunctionsAndNothingElse) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  for (const char* granted : {"dialog_open", "dialog_save", "process_restart", "app_version", "updater_check",
                              "updater_download_and_install", "window_store_look"}) {
    EXPECT_TRUE(config->allows("main", granted)) << granted;
    EXPECT_FALSE(config->allows("other", granted)) << granted;
  }
  for (const char* refused : {"process_exit", "notification_notify", "dialog_message", "window_close", "app_name",
                              "window_inner_size", "event_emit", "Dialog_open", ""}) {
    EXPECT_FALSE(config->allows("main", refused)) << refused;
  }
}

TEST(Config, MalformedConfigurationsNameWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[]", "the shell configuration is not a JSON object"},
      {R"({"version": "1", "identifier": "x", "app": {"windows": []}})",
       "the shell configuration lacks \"productName\""},
      {R"({"productName": "A", "version": "1", "identifier": "x"})",
       "the shell configuration lacks \"app\".\"windows\""},
      {R"({"productName": "A", "version": "1", "identifier": "x", "app": {"windows": [{"label": "main", "title": "A", "width": "wide", "height": 2}]}})",
       "the shell configuration's \"width\" has the wrong type"},
      {R"({"productName": "A", "version": "1", "identifier": "x", "app": {"windows": []}, "permissions": [{"windows": ["main"]}]})",
       "the shell configuration lacks \"allow\""},
  };
  for (const auto& c : cases) {
    auto config = parse_config(c.text);
    ASSERT_FALSE(config) << c.text;
    EXPECT_EQ(config.error(), c.error);
  }
}

}  // namespace
}  // namespace dayweaver::shell
