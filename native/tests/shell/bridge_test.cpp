/*
 * Checks which page messages the bridge accepts and how notification text is escaped. read_call
 * takes a JavaScript string holding JSON and gives back the command and its arguments, or an error
 * text. The message must carry the token from new_bridge_token, which reaches the page through
 * bridge_script.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/gobject.h"
#include "shell/gtk_bridge.h"
#include "shell/gtk_notify.h"

namespace dayweaver::shell {
namespace {

// `depth` arrays, one inside the other.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Bridge, OnlyMessagesCarryingTheTopFramesTokenAreRead) {
  const std::string token = new_bridge_token();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(token, new_bridge_token());
  // The token is in the script the top frame gets, and nowhere a subframe could read it.
  EXPECT_NE(bridge_script(token).find("'" + token + "'"), std::string::npos);

  // Declared before `read`, since each JavaScript value is made in this context.
  GObjectPtr<JSCContext> context(jsc_context_new());
  auto read = [&](const std::string& text) {
    GObjectPtr<JSCValue> message(jsc_value_new_string(context.get(), text.c_str()));
    return read_call(message.get(), token);
  };
  // An opened object that already holds the right token; each use adds the other keys and the
  // closing brace.
  const std::string sealed = "{\"token\":\"" + token + "\",";
  auto call = read(sealed + R"("command":"plan_create_task","args":{"title":"Tea"}})");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "plan_create_task");
  EXPECT_EQ(call->args, json({{"title", "Tea"}}));
  // 127 arrays inside the message's own object make 128 levels, which is still accepted.
  EXPECT_TRUE(read(sealed + "\"command\":\"x\",\"args\":" + nested(127) + "}"));

  struct Case {
    std::string text;
    std::string error;
  } refused[] = {
      {R"({"command":"plan_create_task","args":{"title":"From a frame"}})",
       "Only the app's own page may call Dayweaver."},
      {R"({"token":"0123","command":"plan_create_task","args":{}})", "Only the app's own page may call Dayweaver."},
      {sealed + R"("command":1})", "A bridge message must be an object with a \"command\" text."},
      {"not json", "A bridge message must be an object with a \"command\" text."},
      {sealed + "\"command\":\"x\",\"args\":" + nested(200'000) + "}",
       "The command's arguments nest deeper than 128 arrays or objects."},
  };
  for (const Case& c : refused) {
    auto answer = read(c.text);
    // The last case holds 400,000 brackets, so only the first 80 characters are printed.
    ASSERT_FALSE(answer) << c.text.substr(0, 80);
    EXPECT_EQ(answer.error(), c.error) << c.text.substr(0, 80);
  }
}

TEST(Notifications, BodiesAreEscapedOnlyForDaemonsThatRenderMarkup) {
  const std::string body = R"(Fix <a href="https://x">this</a> & <b>that</b>)";
  // Quotes are escaped as well as angle brackets and ampersands. With false the text must stay as
  // it is, since a daemon that does not render markup would show the escapes themselves.
  EXPECT_EQ(notification_body(body, true),
            "Fix &lt;a href=&quot;https://x&quot;&gt;this&lt;/a&gt; &amp; &lt;b&gt;that&lt;/b&gt;");
  EXPECT_EQ(notification_body(body, false), body);
}

}  // namespace
}  // namespace dayweaver::shell
