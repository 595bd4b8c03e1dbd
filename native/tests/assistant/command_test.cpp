/*
 * Sends ai_plan_assistant through dispatch() to a loopback service. One test holds the service's
 * answer back to show that dispatch() doesn't wait for it, then releases it and reads the reply
 * from a future that the callback fills. The other shows that bad arguments and bad messages come
 * back in dispatch()'s own return value, with nothing sent.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/commands.h"
#include "fake_service.h"
#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

using assistant::testing::FakeService;
using testkit::ScopedEnv;

struct Fixture : testkit::TestApp {
  // Declared first because `base` below asks it for its address, which exists only once the server
  // is bound to a port.
  FakeService service;
  ScopedEnv base{"KESTRIN_API_BASE_URL", service.address()};
  ScopedEnv token{"KESTRIN_APP_TOKEN", "app-token"};
  ScopedEnv no_proxy{"no_proxy", "127.0.0.1"};
};

TEST(AssistantCommand, ReturnsAtOnceAndRepliesWhenTheServiceHasAnswered) {
  Fixture f;
  // Must come before dispatch(): with no count given, nothing is answered until release(), so a
  // dispatch() that waited for the reply would never get there.
  f.service.hold_until();
  // Shared because the lambda needs its own hold on the promise, and a promise can't be copied.
  auto answer = std::make_shared<std::promise<CommandResult>>();
  auto replied = answer->get_future();
  dispatch(f.state, "ai_plan_assistant", json::parse(R"({"request": {"message": "Plan my day", "tasks": []}})"),
           [answer](CommandResult result) { answer->set_value(std::move(result)); });
  // dispatch() has returned while the service still holds the request.
  f.service.release();
  CommandResult result = replied.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, ordered_json({{"reply", "Heard: Plan my day"}}));
  ASSERT_EQ(f.service.received().size(), 1u);
  EXPECT_EQ(f.service.received()[0].authorization, "Bearer app-token");
}

TEST(AssistantCommand, ArgumentAndMessageErrorsComeBackAsTexts) {
  Fixture f;
  EXPECT_EQ(
      dispatch(f.state, "ai_plan_assistant", json::object()).error(),
      "invalid args `request` for command `ai_plan_assistant`: command ai_plan_assistant missing required key request");
  // A null `request` counts as present: it passes the argument check that the empty object fails,
  // and is refused for its missing message instead.
  EXPECT_EQ(dispatch(f.state, "ai_plan_assistant", json::parse(R"({"request": null})")).error(),
            "Tell Dayweaver AI what you'd like to plan.");
  EXPECT_EQ(dispatch(f.state, "ai_plan_assistant", json::parse(R"({"request": {"message": 1}})")).error(),
            "Tell Dayweaver AI what you'd like to plan.");
  EXPECT_TRUE(f.service.received().empty());
}

}  // namespace
}  // namespace dayweaver::app
