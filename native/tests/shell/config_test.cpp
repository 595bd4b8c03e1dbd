#include "shell/config.h"

#include <gtest/gtest.h>

#include "app/shell_config.h"

namespace dayweaver::shell {
namespace {

TEST(Config, TheBuiltConfigurationDescribesTheMainWindow) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->product_name, "Dayweaver");
  EXPECT_EQ(config->version, "0.2.1");
  EXPECT_EQ(config->identifier, "com.harrowly.dayweaver");
  EXPECT_EQ(config->dev_url, "http://localhost:1420/");
  ASSERT_EQ(config->windows.size(), 1u);
  const WindowConfig& main = config->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Dayweaver");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(std::tuple(main.width, main.height, main.min_width, main.min_height), std::tuple(1200, 820, 860, 620));
  EXPECT_TRUE(main.resizable && main.decorations);
  EXPECT_FALSE(main.maximized || main.fullscreen);
}

TEST(Config, ThePageGetsTheGrantedFunctionsAndNothingElse) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  for (const char* granted : {"dialog_open", "dialog_save", "process_restart", "app_version", "app_name",
                              "app_identifier", "updater_check", "window_inner_size"}) {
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
      {R"({"version": "1", "identifier": "x", "app": {"windows": []}})", "the shell configuration lacks \"productName\""},
      {R"({"productName": "A", "version": "1", "identifier": "x"})", "the shell configuration lacks \"app\".\"windows\""},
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
