#include "shell/config.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell_config.h"
#include "shell/assets.h"
#include "shell/gtk_functions.h"

namespace dayweaver::shell {
namespace {

// The function table and the grant are one list. A grant is matched by name only: a misspelt
// function or window in shell.json would silently grant nothing, a function dropped from the
// table would leave a grant that does nothing, and a function nobody is granted is surface
// that only waits to be granted by mistake.
TEST(Config, TheFunctionTableAndTheGrantAreOneList) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  ASSERT_FALSE(config->windows.empty());
  ASSERT_FALSE(config->grants.empty());
  for (const Grant& grant : config->grants) {
    for (const std::string& label : grant.windows) {
      EXPECT_TRUE(std::ranges::any_of(config->windows, [&](const WindowConfig& w) { return w.label == label; }))
          << "granted to an unknown window: " << label;
    }
    for (const std::string& name : grant.allow)
      EXPECT_NE(find_function(name), nullptr) << "not a shell function: " << name;
  }
  for (const FunctionEntry& function : shell_functions()) {
    EXPECT_TRUE(std::ranges::any_of(
        config->grants,
        [&](const Grant& grant) { return std::ranges::find(grant.allow, function.name) != grant.allow.end(); }))
        << "a shell function granted to no window: " << function.name;
  }
}

// The window the app opens is the embedded front end's page.
TEST(Config, TheWindowOpensAnEmbeddedPage) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  for (const WindowConfig& window : config->windows) {
    EXPECT_TRUE(std::ranges::any_of(embedded_assets(), [&](const EmbeddedAsset& a) {
      return a.path == "/" + window.url;
    })) << window.url;
  }
}

TEST(Config, ThePageGetsTheGrantedFunctionsAndNothingElse) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  for (const char* granted : {"dialog_open", "dialog_save", "process_restart", "app_version", "app_name",
                              "app_identifier", "updater_check", "updater_download_and_install", "window_inner_size"}) {
    EXPECT_TRUE(config->allows("main", granted)) << granted;
    EXPECT_FALSE(config->allows("other", granted)) << granted;
  }
  for (const char* refused : {"process_exit", "notification_notify", "dialog_message", "dialog_ask", "dialog_confirm",
                              "window_close", "window_set_size", "Dialog_open", ""}) {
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
