/*
 * Tests ai_plan_assistant and its configuration against a loopback FakeService, with the address
 * and token supplied through environment variables. start() turns the callback into a future that
 * also tells which thread answered, and ask() waits for that future. The tests go from checks made
 * before anything is sent, through the request on the wire and the reading of answers and
 * failures, to time limits, overlapping calls, stopping the crew and a libcurl that can't be
 * loaded. A test that changes the address or token does so with a ScopedEnv of its own on top of
 * the fixture's.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "assistant/assistant.h"
#include "fake_service.h"
#include "testkit/testkit.h"

namespace dayweaver::assistant {
namespace {

using testing::FakeService;
using testkit::ScopedEnv;
using namespace std::chrono_literals;

// The first two are whole error texts and are compared for equality. The two after them are
// prefixes, with a detail following that depends on what went wrong.
constexpr const char* kNoMessage = "Tell Dayweaver AI what you'd like to plan.";
constexpr const char* kUnavailable = "Dayweaver AI isn't available right now.";
constexpr const char* kUnreachable = "Could not reach Dayweaver AI: ";
constexpr const char* kUnreadable = "Could not read Dayweaver AI's answer: ";

// Where the answer came from: the calling thread, or another one.
struct Outcome {
  Answer answer;
  // True when the callback ran on the thread that made the call. The tests use it to tell a
  // refusal made up front from an answer that came through the crew.
  bool on_caller;
};

// The calls' workers; each test's calls have ended by the time it returns, since it waits for
// their answers.
Crew calls;

// Starts a call in `crew` and answers a future for its outcome.
std::future<Outcome> start(json request, std::chrono::milliseconds limit = kTimeLimit, Crew& crew = calls) {
  // Owned jointly with the callback, which may run on a worker after start() has returned.
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto future = promise->get_future();
  // Taken here, outside the callback, because inside it get_id() names whichever thread is
  // answering.
  auto caller = std::this_thread::get_id();
  ai_plan_assistant(
      std::move(request),
      [promise, caller](Answer answer) {
        promise->set_value({std::move(answer), std::this_thread::get_id() == caller});
      },
      crew, limit);
  return future;
}

// Blocks until the answer is there, so successive ask() calls never overlap and the service
// records them in call order. Tests that need calls in flight together use start().
Answer ask(json request, std::chrono::milliseconds limit = kTimeLimit) {
  return start(std::move(request), limit).get().answer;
}

// A service on loopback, configured as the assistant's, with no token and no proxy in the way.
struct Fixture {
  // Has to be constructed before `base`, which reads the port the server was given.
  FakeService service;
  ScopedEnv base{"KESTRIN_API_BASE_URL", service.address()};
  // Unset on purpose: a token in the environment the tests are started from would otherwise end up
  // in the Authorization header.
  ScopedEnv token{"KESTRIN_APP_TOKEN", std::nullopt};
  ScopedEnv no_proxy{"no_proxy", "127.0.0.1"};
};

json message(const char* text) { return {{"message", text}}; }

TEST(AssistantConfig, ReadsTrimsAndDropsTrailingSlashes) {
  // The default as the build gave it, after the same clean-up.
  std::string built_in(KESTRIN_API_DEFAULT_BASE_URL);
  while (built_in.ends_with('/')) built_in.pop_back();
  // A build without a default address leaves nothing to fall back on, so the two cases that use
  // `fallback` then expect no configuration at all.
  std::optional<std::string> fallback = built_in.empty() ? std::nullopt : std::optional(built_in);

  struct Case {
    std::optional<std::string> base, token;
    // No `want_base` means no configuration, even when a token is set. An address that is set but
    // blank, or only slashes, switches the assistant off and doesn't fall back to the built-in
    // one; an unset address or one with invalid UTF-8 does fall back. A token with invalid UTF-8
    // is dropped while the address is kept.
    std::optional<std::string> want_base, want_token;
  } cases[] = {
      {"http://127.0.0.1:9///", std::nullopt, "http://127.0.0.1:9", std::nullopt},
      {" \thttps://ai.example/v1/ \n", "  secret  ", "https://ai.example/v1", "secret"},
      {"https://ai.example/ / ", "\u3000", "https://ai.example/ ", std::nullopt},
      {"https://ai.example", "", "https://ai.example", std::nullopt},
      {"https://ai.example", "bad \xff token", "https://ai.example", std::nullopt},
      {"   ", "secret", std::nullopt, std::nullopt},
      {"///", "secret", std::nullopt, std::nullopt},
      {" // ", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "t", fallback, "t"},
      {"https://\xc3(bad", "t", fallback, "t"},
  };
  for (const Case& c : cases) {
    ScopedEnv base("KESTRIN_API_BASE_URL", c.base);
    ScopedEnv token("KESTRIN_APP_TOKEN", c.token);
    SCOPED_TRACE(c.base.value_or("(unset)"));
    auto config = kestrin_api_config();
    // Fatal on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(config.has_value(), c.want_base.has_value());
    if (!config) continue;
    EXPECT_EQ(config->base_url, *c.want_base);
    EXPECT_EQ(config->app_token, c.want_token);
  }
}

TEST(Assistant, MessageAndAddressChecksAnswerAtOnceAndSendNothing) {
  Fixture f;
  // Three kinds of request count as having no message: a blank text, a `message` that is missing
  // or not a string, and JSON that isn't an object at all. The last kind matters because looking
  // up a key in an array or a string needs a type check first.
  for (const char* request : {R"({"message": "   "})", R"({"message": "\u3000\n\t"})", R"({})", R"({"message": 5})",
                              R"({"message": null, "tasks": []})", R"({"text": "plan my day"})", R"("plan my day")",
                              R"(["plan my day"])", "null"}) {
    SCOPED_TRACE(request);
    Outcome outcome = start(json::parse(request)).get();
    ASSERT_FALSE(outcome.answer);
    EXPECT_EQ(outcome.answer.error(), kNoMessage);
    EXPECT_TRUE(outcome.on_caller);
  }
  // Each of these is empty once trimmed and stripped of slashes, which gives the "isn't available"
  // text and not a failed connection.
  for (const char* base : {"  ", "/", " /// "}) {
    ScopedEnv blank("KESTRIN_API_BASE_URL", base);
    Outcome outcome = start(message("Plan my day")).get();
    ASSERT_FALSE(outcome.answer);
    EXPECT_EQ(outcome.answer.error(), kUnavailable);
    EXPECT_TRUE(outcome.on_caller);
    // The message is checked first.
    EXPECT_EQ(ask(message(" ")).error(), kNoMessage);
  }
  EXPECT_TRUE(f.service.received().empty());
}

TEST(Assistant, PostsTheRequestUnchangedWithTheTokenWhenThereIsOne) {
  Fixture f;
  // Replaces the fixture's address with an untidy one. If a slash or space survived the clean-up,
  // the path the service records below would not be exactly /ai/plan/assistant.
  ScopedEnv slashes("KESTRIN_API_BASE_URL", " " + f.service.address() + "/// ");
  // `big` is 2^53 + 1, the smallest positive integer a double can't hold, so passing the numbers
  // through floating point would change it. The dash and curly quotes do the same job for UTF-8,
  // and the null and the empty containers show that nothing is pruned.
  json request = json::parse(R"json({
    "message": "Meeting with Orvel Thursday at 2 – remind me “an hour” before",
    "now": "2026-12-14T09:05 (Monday)",
    "tasks": [{"id": 7, "title": "Invoice", "status": "todo", "priority": "high", "bucket": "today",
               "project": null, "due_date": "2026-12-15"}],
    "projects": ["Work", "Home"],
    "mood": {"sleepy": true, "level": 2.5, "big": 9007199254740993, "nested": [[], {}]}
  })json");
  struct Case {
    std::optional<std::string> token;
    std::optional<std::string> authorization;
  } cases[] = {
      {" \tsecret-token.42 \n", "Bearer secret-token.42"},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnv token("KESTRIN_APP_TOKEN", c.token);
    auto answer = ask(request);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, ordered_json({{"reply", "Heard: " + request["message"].get<std::string>()}}));
  }
  auto received = f.service.received();
  // Fatal on a mismatch, since the loop below uses one index for both lists. They line up because
  // ask() finishes each call before the next begins.
  ASSERT_EQ(received.size(), std::size(cases));
  for (size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(received[i].path, "/ai/plan/assistant");
    EXPECT_EQ(received[i].authorization, cases[i].authorization);
    EXPECT_EQ(received[i].content_type, "application/json");
    // Compared after parsing, so spacing and the order of keys in the sent text are free to
    // differ.
    EXPECT_EQ(json::parse(received[i].body), request);
  }
}

TEST(Assistant, AStatusOutsideSuccessFailsWithItsReasonPhraseAndTheBody) {
  Fixture f;
  struct Case {
    FakeService::Handler handler;
    // Made of the status, its reason phrase and the body as received, with a trailing newline
    // kept. A code without a known phrase, 599, puts the colon straight after the number. An
    // invalid byte is replaced by U+FFFD. When the body breaks off after 5 of its 100 bytes, the
    // partial "short" is discarded for a fixed sentence.
    std::string error;
  } cases[] = {
      {FakeService::responding(401, "denied", "text/plain"), "AI request failed with 401 Unauthorized: denied"},
      {FakeService::responding(502, ""), "AI request failed with 502 Bad Gateway: "},
      {FakeService::responding(500, R"({"error": "model overloaded"})"),
       R"(AI request failed with 500 Internal Server Error: {"error": "model overloaded"})"},
      {FakeService::responding(429, "slow down\n"), "AI request failed with 429 Too Many Requests: slow down\n"},
      {FakeService::responding(400, "bad \xff byte", "text/plain"),
       "AI request failed with 400 Bad Request: bad \uFFFD byte"},
      // Redirects are not followed.
      {FakeService::responding(308, R"({"reply": "elsewhere"})"),
       R"(AI request failed with 308 Permanent Redirect: {"reply": "elsewhere"})"},
      {FakeService::responding(599, "odd"), "AI request failed with 599: odd"},
      {FakeService::cut_off(503),
       "AI request failed with 503 Service Unavailable: OpenAI did not return an error body."},
  };
  for (const Case& c : cases) {
    // Swapping the handler between calls can't affect an earlier one, as ask() has already
    // returned with its answer.
    f.service.answer(c.handler);
    auto answer = ask(message("Plan my day"));
    ASSERT_FALSE(answer) << c.error;
    EXPECT_EQ(answer.error(), c.error);
  }
}

TEST(Assistant, AnyJsonAnswerComesBackUnchangedAndAnythingElseIsUnreadable) {
  Fixture f;
  // The bodies are written without spaces, the way dump() writes, and the first has its keys out
  // of alphabetical order. Scalars and null are included because an answer needn't be an object.
  for (const char* body :
       {R"({"reply":"Done.","actions":[{"type":"create_task","title":"Call Orvel","days":null}],"zeta":1,"alpha":{}})",
        R"([1,"two",{"b":3,"a":4}])", "42", "-1.5", R"("just words")", "null", "true", "{}"}) {
    f.service.answer(FakeService::responding(200, body));
    auto answer = ask(message("Plan my day"));
    ASSERT_TRUE(answer) << body << ": " << answer.error();
    // Equality of the text also proves the key order: an object type that sorts its keys would put
    // "actions" before "reply".
    EXPECT_EQ(answer->dump(), body);
  }
  // Success isn't limited to 200; a 201 has its body read in the same way.
  f.service.answer(FakeService::responding(201, R"({"reply": "made"})"));
  EXPECT_EQ(ask(message("Plan my day")), ordered_json({{"reply", "made"}}));

  // In turn: not JSON, empty, JSON that stops inside a string, invalid UTF-8 inside a string, and
  // a connection that breaks off. Invalid UTF-8 is refused here, whereas in the body of a failed
  // status it is only replaced.
  for (const auto& handler : {FakeService::responding(200, "<html>Service page</html>", "text/html"),
                              FakeService::responding(200, ""), FakeService::responding(200, R"({"reply": "cut)"),
                              FakeService::responding(200, "{\"reply\": \"\xff\"}"), FakeService::cut_off(200)}) {
    f.service.answer(handler);
    auto answer = ask(message("Plan my day"));
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with(kUnreadable)) << answer.error();
    // Something has to follow the prefix, so that the user is told a cause.
    EXPECT_GT(answer.error().size(), std::string(kUnreadable).size());
  }
}

// The token never travels in the clear, and what the service sends back is bounded.
TEST(Assistant, UsesTheNetworkCarefully) {
  Fixture f;
  // Plain http is accepted for the loopback service but not for these hosts. Neither capitals in
  // the scheme, an explicit port, a path nor a private network address makes an exception.
  for (const char* base : {"http://example.invalid", "HTTP://example.invalid:80/v1", "http://10.0.0.1"}) {
    ScopedEnv address("KESTRIN_API_BASE_URL", base);
    EXPECT_EQ(ask(message("Plan my day")).error(),
              std::string(kUnreachable) + "the service address must start with https://")
        << base;
  }
  EXPECT_TRUE(f.service.received().empty());

  // Of the 5000 characters the error keeps the first 1000 and adds an ellipsis, so a long error
  // page can't flood the message.
  f.service.answer(FakeService::responding(500, std::string(5000, 'x')));
  EXPECT_EQ(ask(message("Plan my day")).error(),
            "AI request failed with 500 Internal Server Error: " + std::string(1000, 'x') + "\u2026");

  // 9 << 20 is 9,437,184 characters, over the limit of 8,388,608 (8 << 20). It is a valid JSON
  // string, so size is the only reason to refuse it.
  const std::string huge = "\"" + std::string(9 << 20, 'x') + "\"";
  // 1e400 is beyond the range of a double, which ends near 1.8e308. The nested arrays come to
  // 200,000 bytes, far below the size limit, so it is their depth that is refused.
  struct Case {
    std::string body;
    std::string detail;
  } cases[] = {
      {R"({"tasks": 1e400})", "number overflow"},
      {std::string(100'000, '[') + std::string(100'000, ']'), "nesting deeper than 128"},
      {huge, "larger than 8388608 bytes"},
  };
  for (const Case& c : cases) {
    f.service.answer(FakeService::responding(200, c.body));
    auto answer = ask(message("Plan my day"));
    ASSERT_FALSE(answer) << c.detail;
    // The output on failure is cut to 200 characters, in case an error quotes one of the huge
    // bodies.
    EXPECT_TRUE(answer.error().starts_with(kUnreadable)) << answer.error().substr(0, 200);
    EXPECT_NE(answer.error().find(c.detail), std::string::npos) << answer.error().substr(0, 200);
  }
}

TEST(Assistant, AServiceThatCannotBeReachedOrNeverAnswersFailsWhenSending) {
  Fixture f;
  f.service.hold_until();
  // The service never answers here, so the 200ms limit ends the call.
  auto answer = ask(message("Plan my day"), 200ms);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with(kUnreachable)) << answer.error();
  EXPECT_NE(answer.error().find("timed out"), std::string::npos) << answer.error();
  // The request did arrive: the call failed while waiting for the answer, not while connecting.
  EXPECT_EQ(f.service.received().size(), 1u);

  // Keeps the colon, as in ":40123", so it can be appended to a host directly.
  std::string port = f.service.address().substr(f.service.address().rfind(':'));
  // Two of these use the fake service's real port. If a missing scheme were taken for http, the
  // request would arrive there and upset the count at the end of the test.
  for (const std::string& base :
       std::vector<std::string>{"nowhere", "127.0.0.1" + port, "/ai", "ftp://127.0.0.1" + port, "http://exa mple"}) {
    ScopedEnv address("KESTRIN_API_BASE_URL", base);
    auto answer = ask(message("Plan my day"));
    ASSERT_FALSE(answer) << base;
    EXPECT_TRUE(answer.error().starts_with(kUnreachable)) << base << ": " << answer.error();
    EXPECT_GT(answer.error().size(), std::string(kUnreachable).size());
  }
  // The address is the fixture's again, so only the token can make this call fail. Sent as it is,
  // the line break in it would start a second header.
  ScopedEnv token("KESTRIN_APP_TOKEN", "abc\r\nX-Injected: yes");
  EXPECT_TRUE(ask(message("Plan my day")).error().starts_with(kUnreachable));
  // Still the single request from the timed-out call above: neither the bad addresses nor the bad
  // token led to a request.
  EXPECT_EQ(f.service.received().size(), 1u);
}

TEST(Assistant, CallsInFlightAtTheSameTimeEachGetTheirOwnAnswer) {
  Fixture f;
  // Neither request is answered before both have arrived: calls made one after the other
  // would run into the limit instead.
  f.service.hold_until(2);
  auto first = start(message("first"), 20s);
  auto second = start(message("second"), 20s);
  // Both calls were started before either is waited for; waiting for the first any earlier would
  // leave the service with one request and no reason to answer.
  Outcome one = first.get(), two = second.get();
  ASSERT_TRUE(one.answer) << one.answer.error();
  ASSERT_TRUE(two.answer) << two.answer.error();
  EXPECT_EQ((*one.answer)["reply"], "Heard: first");
  EXPECT_EQ((*two.answer)["reply"], "Heard: second");
  EXPECT_FALSE(one.on_caller);
  EXPECT_FALSE(two.on_caller);
}

// The owner of the calls' workers stops them: an exchange still waiting is aborted and
// answered, and its thread is joined, before stop() returns.
TEST(Assistant, StoppingTheCrewAbortsAndAnswersTheCallsStillRunning) {
  Fixture f;
  f.service.hold_until();
  // The lambda gives the crew a scope of its own, while the outcome is returned by value and can
  // be checked after the crew is gone.
  auto outcome = [&] {
    Crew crew;
    auto waiting = start(message("Plan my day"), 20s, crew);
    // Waits up to 10s (1000 times 10ms) for the request to arrive, so that stop() meets an
    // exchange in progress and not a call that has yet to begin.
    for (int i = 0; i < 1000 && f.service.received().empty(); ++i) std::this_thread::sleep_for(10ms);
    const auto stopping = std::chrono::steady_clock::now();
    crew.stop();
    // The call's own limit is 20s, so finishing within 5s shows that it was aborted and didn't
    // simply time out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
    // A zero wait only polls: the answer must already be there when stop() returns.
    EXPECT_EQ(waiting.wait_for(0s), std::future_status::ready);
    return waiting.get();
  }();
  ASSERT_FALSE(outcome.answer);
  EXPECT_TRUE(outcome.answer.error().starts_with(kUnreachable)) << outcome.answer.error();
}

// libcurl is loaded by the first call, not when the program starts. Without a usable libcurl
// a call fails like an unreachable service instead of taking the app down. The check needs a
// process that has not loaded libcurl yet and whose library path finds a broken one first, so
// it runs in a freshly started copy of this test program.
TEST(AssistantDeathTest, WithoutAUsableLibcurlACallFailsAsUnreachable) {
  testkit::TempDir folder;
  std::ofstream(folder.file("libcurl.so.4")).put('\n');  // not a shared library
  // The dynamic loader reads this when a process starts, so it takes effect in the child and not
  // in the process that sets it.
  ScopedEnv library_path("LD_LIBRARY_PATH", folder.path().string());
  // A loopback address may use plain http, so the call passes the earlier checks and gets as far
  // as loading the library.
  ScopedEnv base("KESTRIN_API_BASE_URL", "http://127.0.0.1:9");
  // This style starts the test program anew for the child. The "fast" style only forks, and the
  // child would inherit a libcurl that earlier tests have already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Answer answer = ask(message("Plan my day"));
        std::fprintf(stderr, "%s\n", answer ? "an answer" : answer.error().c_str());
        // The child runs this test from the top with a folder of its own, and exit() skips
        // destructors: it removes its folder itself.
        std::error_code ignored;
        std::filesystem::remove_all(folder.path(), ignored);
        std::exit(!answer && answer.error().starts_with(kUnreachable) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Could not reach Dayweaver AI: the HTTP client could not be loaded \\(.*libcurl");
}

}  // namespace
}  // namespace dayweaver::assistant
