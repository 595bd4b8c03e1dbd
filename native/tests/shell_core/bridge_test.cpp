// The bridge's texts and replies, with no toolkit: what a backend moves is checked here as
// plain strings.
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dayweaver::shell {
namespace {

// `depth` arrays, one inside the other.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Bridge, OnlyMessagesCarryingTheTopFramesTokenAreRead) {
  const std::string token = new_bridge_token();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  EXPECT_NE(token, new_bridge_token());
  // The token is in the script the top frame gets, and nowhere a subframe could read it.
  EXPECT_NE(bridge_script(token).find("'" + token + "'"), std::string::npos);

  const std::string sealed = "{\"token\":\"" + token + "\",";
  auto call = read_call(sealed + R"("command":"plan_create_task","args":{"title":"Tea"}})", token);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "plan_create_task");
  EXPECT_EQ(call->args, json({{"title", "Tea"}}));
  auto bare = read_call(sealed + R"("command":"plan_list_tasks"})", token);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->args, json::object());
  EXPECT_TRUE(read_call(sealed + "\"command\":\"x\",\"args\":" + nested(127) + "}", token));

  struct Case {
    std::string text;
    std::string error;
  } refused[] = {
      {R"({"command":"plan_create_task","args":{"title":"From a frame"}})",
       "Only the app's own page may call Dayweaver."},
      {R"({"token":"0123","command":"plan_create_task","args":{}})", "Only the app's own page may call Dayweaver."},
      {R"({"token":7,"command":"plan_create_task","args":{}})", "Only the app's own page may call Dayweaver."},
      {sealed + R"("command":1})", "A bridge message must be an object with a \"command\" text."},
      {"not json", "A bridge message must be an object with a \"command\" text."},
      {"", "A bridge message must be an object with a \"command\" text."},
      {sealed + "\"command\":\"x\",\"args\":" + nested(200'000) + "}",
       "The command's arguments nest deeper than 128 arrays or objects."},
  };
  for (const Case& c : refused) {
    auto answer = read_call(c.text, token);
    ASSERT_FALSE(answer) << c.text.substr(0, 80);
    EXPECT_EQ(answer.error(), c.error) << c.text.substr(0, 80);
  }
}

TEST(Bridge, AnswersAreTextThePageParsesAndNeverScript) {
  EXPECT_EQ(json_text({{"title", "</script>\"'"}, {"n", nullptr}}), R"({"n":null,"title":"</script>\"'"})");
  // Text from the disk that is not UTF-8 is replaced rather than failing the answer.
  EXPECT_EQ(json_text(std::string("a\xff")), "\"a\xEF\xBF\xBD\"");
}

// A toolkit's event loop, as far as answer_once sees it: work posted from any thread, run when
// the loop turns.
struct Loop {
  std::vector<std::function<void()>> posted;
  Post post() {
    return [this](std::function<void()> work) { posted.push_back(std::move(work)); };
  }
  void turn() {
    while (!posted.empty()) {
      auto work = std::move(posted.front());
      posted.erase(posted.begin());
      work();
    }
  }
};

TEST(Bridge, AReplySendsOneAnswerOnTheToolkitsThread) {
  Loop loop;
  std::vector<Answer> sent;
  auto sender_alive = std::make_shared<int>(0);
  Reply reply = answer_once([&sent, sender_alive](Answer answer) { sent.push_back(std::move(answer)); }, loop.post());
  std::weak_ptr<int> sender(sender_alive);
  sender_alive.reset();

  // Answered from another thread: nothing reaches the page until the loop turns.
  std::thread([&] { reply(Answer("1")); }).join();
  EXPECT_TRUE(sent.empty());
  loop.turn();
  reply(fail("too late"));
  loop.turn();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*sent[0], "1");
  // The sender (which holds the web view's reply) is released on the loop too.
  reply = nullptr;
  EXPECT_FALSE(sender.expired());
  loop.turn();
  EXPECT_TRUE(sender.expired());
  EXPECT_EQ(sent.size(), 1u);
}

TEST(Bridge, AReplyDroppedUnansweredRejectsThePagesPromise) {
  Loop loop;
  std::optional<Answer> sent;
  {
    Reply reply = answer_once([&sent](Answer answer) { sent = std::move(answer); }, loop.post());
    Reply copy = reply;  // handed on, as a command that answers later does
  }
  EXPECT_FALSE(sent);
  loop.turn();
  ASSERT_TRUE(sent);
  ASSERT_FALSE(*sent);
  EXPECT_EQ(sent->error(), "The command ended without an answer.");
}

}  // namespace
}  // namespace dayweaver::shell
