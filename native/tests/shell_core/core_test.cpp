// The shell's core as a backend drives it: messages in as the page posts them, answers out as
// the page receives them, and the hooks the core asks of the backend. No toolkit is involved.
#include "shell/core.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dayweaver::shell {
namespace {

// Grants `allow` to the window labelled "main" and to no other, so a shell under another label is
// refused even the functions listed here. An empty list grants nothing.
Config config_granting(std::vector<std::string> allow) {
  Config config;
  config.version = "1.2.3";
  config.windows.push_back({.label = "main", .title = "Dayweaver", .url = "index.html"});
  config.grants.push_back({{"main"}, std::move(allow)});
  return config;
}

// A backend that records what the core asks of it. Posted work runs when the test turns the loop.
class FakeBackend final : public ShellCore {
 public:
  // The label is set here because grants are looked up by window label. Passing "" stands for a
  // shell that has no window.
  FakeBackend(Options options, Config config, std::string label = "main")
      : ShellCore(std::move(options), std::move(config)) {
    set_window_label(std::move(label));
  }

  int run() override { return 0; }
  void notify(std::string, std::string) override {}
  void alert(std::string, std::string) override {}
  Status register_updater(const json&) override { return {}; }

  // The page's token, read from the script the top frame gets.
  std::string token() const {
    // The 15 is the length of the searched text `const token = '`, so `at` lands on the token's
    // first character and the slice ends before the closing quote. The text and the number must
    // change together, and both depend on how the bridge script spells that line.
    const std::string script = bridge_script();
    const size_t at = script.find("const token = '") + 15;
    return script.substr(at, script.find('\'', at) - at);
  }

  // Posts `command` as the page does and answers what the page receives once the loop has turned.
  std::optional<Answer> call(const std::string& command, const json& args = json::object()) {
    // The reply writes into this local by reference, so `call` suits commands that answer before
    // the loop runs dry. A file dialog answers later, which is why the dialog test goes through
    // `received` with a variable of its own.
    std::optional<Answer> got;
    received(json_text({{"token", token()}, {"command", command}, {"args", args}}),
             answer_once([&got](Answer answer) { got = std::move(answer); },
                         [this](std::function<void()> work) { post(std::move(work)); }));
    turn();
    return got;
  }

  // Runs until nothing is left, including work posted by the work being run. Each item is moved
  // out and erased before it is called, because a call may append to `posted` and so move the
  // vector's elements.
  void turn() {
    while (!posted.empty()) {
      auto work = std::move(posted.front());
      posted.erase(posted.begin());
      work();
    }
  }

  std::vector<std::function<void()>> posted;
  std::vector<std::pair<std::string, std::string>> delivered;
  // `choose_files` only records the request and keeps its callback in `chosen`. The dialog
  // therefore stays open until the test calls `chosen`, which lets a test look at the moment
  // before an answer exists.
  std::optional<FileRequest> asked;
  FilesChosen chosen;
  json look;
  Status look_stored;
  // What `check_update` reports: a JSON null stands for no update on offer, an object describes
  // one, and a failure carries its text to the page.
  Result<json> offer = json(nullptr);
  // A default Status is a success, so the look and the install succeed until a test assigns a
  // failure.
  Status installed;
  int quits = 0;

 protected:
  void post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  void deliver(const std::string& event, const std::string& payload) override {
    delivered.emplace_back(event, payload);
  }
  void choose_files(FileRequest request, FilesChosen done) override {
    asked = std::move(request);
    chosen = std::move(done);
  }
  Status store_look(const json& wanted) override {
    look = wanted;
    return look_stored;
  }
  // The updater hooks call `done` before they return, so their answers are ready within a single
  // `call`.
  void check_update(std::function<void(Result<json>)> done) override { done(offer); }
  void install_update(std::function<void(Status)> done) override { done(installed); }
  // Restart hands back a text only when it fails, and this backend fails every time, since a real
  // restart would end the test process.
  std::string restart() override { return "The new start failed."; }
  void quit() override { ++quits; }
};

// Folds three outcomes into one comparable string: no reply yet, the JSON text of a success, or a
// failure marked with "error: ". The double dereference goes through the optional and then through
// the Answer.
std::string answer_text(const std::optional<Answer>& answer) {
  if (!answer) return "(no answer)";
  return *answer ? **answer : "error: " + answer->error();
}

TEST(Core, AppCommandsRunAfterTheSetupAndShellFunctionsOnlyWhenGranted) {
  int setups = 0;
  std::vector<std::pair<std::string, json>> invoked;
  Options options;
  options.setup = [&](Shell&) -> Status {
    ++setups;
    return {};
  };
  options.invoke = [&](std::string_view command, const json& args, const Reply& reply) {
    invoked.emplace_back(std::string(command), args);
    reply(json_text({{"ran", std::string(command)}}));
  };
  FakeBackend shell(std::move(options), config_granting({"app_version"}));

  // No start is asked for: by the time the first command is answered, the setup has run once.
  EXPECT_EQ(answer_text(shell.call("plan_create_task", {{"title", "Tea"}})), R"({"ran":"plan_create_task"})");
  EXPECT_EQ(setups, 1);
  ASSERT_EQ(invoked.size(), 1u);
  EXPECT_EQ(invoked[0].second, json({{"title", "Tea"}}));

  // The version comes from the configuration and arrives as JSON text, hence the quotes inside the
  // expected string.
  EXPECT_EQ(answer_text(shell.call("app_version")), "\"1.2.3\"");
  // In the table but not granted: refused, and never handed to the app either.
  EXPECT_EQ(answer_text(shell.call("dialog_open")),
            "error: dialog_open not allowed on window main: it is not among the shell functions granted to the page");
  // An empty request shows the refusal came before the backend was asked to open a dialog.
  EXPECT_FALSE(shell.asked);
  // A message without the token reaches nothing.
  std::optional<Answer> forged;
  // This reply is a plain lambda with no loop behind it, so the refusal must arrive during
  // `received` itself.
  shell.received(R"({"command":"plan_delete_task","args":{"id":1}})",
                 [&forged](Answer answer) { forged = std::move(answer); });
  EXPECT_EQ(answer_text(forged), "error: Only the app's own page may call Dayweaver.");
  // Still one: neither the granted function, the refused one nor the forged message was passed to
  // the app's `invoke`.
  EXPECT_EQ(invoked.size(), 1u);
  EXPECT_EQ(setups, 1);

  // Without a window no function is granted; without the app's commands no other name exists.
  FakeBackend windowless(Options{}, config_granting({"app_version"}), "");
  // The label is empty, so the message has nothing between "window" and the colon. With no
  // `invoke` in the options, a name outside the function table is reported as not found instead.
  EXPECT_EQ(answer_text(windowless.call("app_version")),
            "error: app_version not allowed on window : it is not among the shell functions granted to the page");
  EXPECT_EQ(answer_text(windowless.call("plan_list_tasks")), "error: command plan_list_tasks not found");
}

TEST(Core, AFailedSetupRefusesEveryCommandAndEndsTheLoop) {
  int setups = 0;
  bool invoked = false;
  Options options;
  options.setup = [&](Shell&) -> Status {
    ++setups;
    return fail("no data folder");
  };
  options.invoke = [&](std::string_view, const json&, const Reply& reply) {
    invoked = true;
    reply(json_text(nullptr));
  };
  FakeBackend shell(std::move(options), config_granting({"app_version"}));
  // One app command and one granted shell function: a grant does not help once the setup has
  // failed. The page gets a fixed sentence, not the setup's own "no data folder".
  for (const char* command : {"plan_list_tasks", "app_version"}) {
    EXPECT_EQ(answer_text(shell.call(command)), "error: Dayweaver could not start.") << command;
  }
  // Two commands came in, yet the setup ran once and the loop was told to quit once: a failure is
  // remembered, not retried.
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(shell.quits, 1);
  EXPECT_EQ(shell.setup_status(), 1);
  EXPECT_FALSE(invoked);
}

TEST(Core, FileDialogsAreAskedAsThePageDescribesThem) {
  FakeBackend shell(Options{}, config_granting({"dialog_open", "dialog_save"}));
  using Kind = FileRequest::Kind;
  using Paths = std::optional<std::vector<std::string>>;
  // In `chosen`, nullopt is a dialog closed without a choice, and an empty list answers null as
  // well. The shape of the answer follows `multiple`: with it, two paths come back as an array;
  // without it, "/x" and "/y" come back as "/x" alone. Arguments of the wrong type fall back to
  // defaults, so "yes" counts as false and a title of 7 becomes "Open File". Saving ignores
  // `multiple`.
  struct Case {
    const char* function;
    json args;
    Kind kind;
    const char* title;
    bool multiple;
    Paths chosen;
    const char* answer;
  } cases[] = {
      {"dialog_open",
       {{"title", "Attach"}, {"multiple", true}},
       Kind::open,
       "Attach",
       true,
       std::vector<std::string>{"/a b", "/c"},
       R"(["/a b","/c"])"},
      {"dialog_open", {{"multiple", true}}, Kind::open, "Open File", true, std::nullopt, "null"},
      {"dialog_open",
       {{"directory", true}},
       Kind::folder,
       "Open File",
       false,
       std::vector<std::string>{"/x", "/y"},
       "\"/x\""},
      {"dialog_open",
       {{"multiple", "yes"}, {"title", 7}},
       Kind::open,
       "Open File",
       false,
       std::vector<std::string>{},
       "null"},
      {"dialog_save",
       {{"multiple", true}, {"defaultPath", "/tmp/week.md"}},
       Kind::save,
       "Save File",
       false,
       std::vector<std::string>{"/tmp/week.md"},
       "\"/tmp/week.md\""},
      {"dialog_save", json::object(), Kind::save, "Save File", false, std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    std::optional<Answer> got;
    // Sent without `call`, so that the state between the request and the choice can be checked.
    shell.received(json_text({{"token", shell.token()}, {"command", c.function}, {"args", c.args}}),
                   [&got](Answer answer) { got = std::move(answer); });
    ASSERT_TRUE(shell.asked) << c.args;
    EXPECT_EQ(shell.asked->kind, c.kind) << c.args;
    EXPECT_EQ(shell.asked->title, c.title) << c.args;
    EXPECT_EQ(shell.asked->multiple, c.multiple) << c.args;
    EXPECT_FALSE(got) << "answered before the dialog closed: " << c.args;
    // Closes the dialog. The reply is a plain lambda, so `got` is filled before this returns.
    shell.chosen(c.chosen);
    EXPECT_EQ(answer_text(got), c.answer) << c.args;
    // Cleared so that the next case cannot pass on the request left by this one.
    shell.asked.reset();
  }

  // The start and the filters as the page gave them; what is not a filter is left out.
  shell.received(json_text({{"token", shell.token()},
                            {"command", "dialog_save"},
                            {"args",
                             {{"defaultPath", "/tmp/week.md"},
                              {"filters", {{{"name", "Markdown"}, {"extensions", {"md", 3, "markdown"}}}, "txt"}}}}}),
                 [](Answer) {});
  ASSERT_TRUE(shell.asked);
  EXPECT_EQ(shell.asked->start, "/tmp/week.md");
  // Two entries were sent and one is kept: the bare "txt" is not an object. Within the kept filter
  // the number 3 is dropped, while the extensions around it stay in order.
  ASSERT_EQ(shell.asked->filters.size(), 1u);
  EXPECT_EQ(shell.asked->filters[0].name, "Markdown");
  EXPECT_EQ(shell.asked->filters[0].extensions, (std::vector<std::string>{"md", "markdown"}));
}

TEST(Core, TheLookTheUpdaterAndRestartAnswerWhatTheBackendReports) {
  FakeBackend shell(Options{}, config_granting({"window_store_look", "updater_check", "updater_download_and_install",
                                                "process_restart"}));
  const json look = {{"theme", "ember"}, {"mode", "dark"}};
  // A hook that succeeds with nothing to report answers null, and the arguments reach the backend
  // unchanged.
  EXPECT_EQ(answer_text(shell.call("window_store_look", look)), "null");
  EXPECT_EQ(shell.look, look);
  shell.look_stored = fail("The look is not one the page can choose.");
  EXPECT_EQ(answer_text(shell.call("window_store_look", look)), "error: The look is not one the page can choose.");

  EXPECT_EQ(answer_text(shell.call("updater_check")), "null");
  // The object's keys come out sorted, so "date" leads the answer although "version" was written
  // first.
  shell.offer = json{{"version", "1.3.0"}, {"notes", "Faster"}, {"date", nullptr}};
  EXPECT_EQ(answer_text(shell.call("updater_check")), R"({"date":null,"notes":"Faster","version":"1.3.0"})");
  // Having no updater is an error to the page, unlike the null that means no update is on offer.
  shell.offer = fail(kNoUpdater);
  EXPECT_EQ(answer_text(shell.call("updater_check")), std::string("error: ") + kNoUpdater);
  EXPECT_EQ(answer_text(shell.call("updater_download_and_install")), "null");
  shell.installed = fail("The update's signature does not match.");
  EXPECT_EQ(answer_text(shell.call("updater_download_and_install")), "error: The update's signature does not match.");
  // A restart that worked ends the process; the page hears only of one that failed.
  EXPECT_EQ(answer_text(shell.call("process_restart")), "error: The new start failed.");
}

TEST(Core, EventsReachThePageOnTheToolkitsThread) {
  FakeBackend shell(Options{}, config_granting({}));
  // The payload is already JSON text and is delivered as it stands. `emit` only queues it, so
  // nothing is delivered until the loop turns.
  shell.emit("plan-updated", "null");
  EXPECT_TRUE(shell.delivered.empty());
  shell.turn();
  EXPECT_EQ(shell.delivered, (std::vector<std::pair<std::string, std::string>>{{"plan-updated", "null"}}));
}

}  // namespace
}  // namespace dayweaver::shell
