/*
 * Checks how the old data file is located from the home folder and two environment variables, how
 * the stored import time is read, how file paths are resolved against a workspace, and how the
 * status and import commands behave on a real database file. The search and command tests build a
 * Home, which points the process at an empty temporary folder before the code under test looks
 * anywhere. App adds an application state over its own database and calls commands by name. The
 * first three tests are tables with independent rows, while the command test is one sequence whose
 * later steps depend on the files and snapshots left by earlier ones.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "app/commands.h"
#include "helpers.h"
#include "legacy/legacy.h"
#include "legacy/run.h"
#include "plan/plan.h"
#include "routines/routines.h"
#include "testkit/testkit.h"

namespace dayweaver::legacy {
namespace {

namespace fs = std::filesystem;
using testing::fixtures;
using testing::read_bytes;
using testing::write_bytes;
using testkit::ScopedEnv;

// A home folder with nothing in it, and neither configuration variable set.
struct Home {
  testkit::TempDir dir;
  // Members are initialised in the order they are declared, so dir has to stand above this line,
  // which already reads its path.
  ScopedEnv home{"HOME", dir.path().string()};
  // A new Home begins with both variables unset, so a value that one case put there with a plain
  // setenv does not reach the search of the next case.
  ScopedEnv primary{"DAYWEAVER_CONFIG_DIR", std::nullopt};
  ScopedEnv secondary{"BRENIK_CONFIG_DIR", std::nullopt};
  fs::path at(const std::string& relative) const { return dir.path() / relative; }
  // Puts a data file into the workspace folder `workspace` (relative to home) and answers it.
  fs::path data_in(const std::string& workspace) const {
    // Nothing makes the metadata folder beforehand, so this counts on write_bytes to create
    // missing parent folders. The same holds for config below.
    fs::path file = at(workspace) / "metadata" / "workspace-db.json";
    // The search tests ask where the file is and not what it holds, so an empty object is enough.
    write_bytes(file, "{}");
    return file;
  }
  void config(const std::string& folder, const std::string& contents) const {
    write_bytes(at(folder) / "config.json", contents);
  }
};

// Going through the JSON library escapes quotes and backslashes in the path, which joining strings
// by hand would not.
std::string config_naming(const fs::path& workspace) { return json({{"workspacePath", workspace.string()}}).dump(); }

// Taken together the rows fix this order: DAYWEAVER_CONFIG_DIR beats BRENIK_CONFIG_DIR, which
// beats .dayweaver; an existing organizer folder also beats .dayweaver; the default workspace
// under Documents comes last.
TEST(FindDatabase, ConfigurationFoldersAndWorkspacesInTheirOrder) {
  struct Case {
    const char* name;
    // The expected path lies inside a temporary folder whose name is known only once Home exists,
    // so setup computes it instead of the table holding it.
    std::function<std::optional<fs::path>(Home&)> setup;  // answers the expected result
  } cases[] = {
      {"nothing anywhere", [](Home&) { return std::nullopt; }},
      {"default workspace only", [](Home& h) { return h.data_in("Documents/Dayweaver Workspace"); }},
      {"organizer folder's configuration wins over the default",
       [](Home& h) -> std::optional<fs::path> {
         // A second, valid data file in the default place makes the order visible: without it the
         // case would pass even if the default were tried first.
         h.data_in("Documents/Dayweaver Workspace");
         auto file = h.data_in("Work");
         h.config(".brenik-workspace-organizer", config_naming(h.at("Work")));
         return file;
       }},
      {"without the organizer folder, .dayweaver is read",
       [](Home& h) -> std::optional<fs::path> {
         auto file = h.data_in("Elsewhere");
         h.config(".dayweaver", config_naming(h.at("Elsewhere")));
         return file;
       }},
      {"an organizer folder without configuration shadows .dayweaver",
       [](Home& h) -> std::optional<fs::path> {
         // The folder is chosen because it exists, before its contents are looked at. The valid
         // .dayweaver configuration is therefore not consulted, and since no default workspace
         // exists either, the result is empty.
         fs::create_directories(h.at(".brenik-workspace-organizer"));
         h.data_in("Elsewhere");
         h.config(".dayweaver", config_naming(h.at("Elsewhere")));
         return std::nullopt;
       }},
      {"a configured workspace without the file falls back to the default",
       [](Home& h) -> std::optional<fs::path> {
         // The workspace has its metadata folder but no workspace-db.json in it, so the file
         // itself must be tested for before a configured workspace is accepted.
         fs::create_directories(h.at("Empty/metadata"));
         h.config(".dayweaver", config_naming(h.at("Empty")));
         return h.data_in("Documents/Dayweaver Workspace");
       }},
      {"a number as workspacePath is ignored",
       [](Home& h) -> std::optional<fs::path> {
         // Well-formed JSON with the wrong type: reading it must neither throw nor end the search.
         h.config(".dayweaver", R"({"workspacePath": 7})");
         return h.data_in("Documents/Dayweaver Workspace");
       }},
      {"broken configuration is ignored",
       [](Home& h) -> std::optional<fs::path> {
         h.config(".dayweaver", R"({"workspacePath": )");
         return h.data_in("Documents/Dayweaver Workspace");
       }},
      {"a folder named like the data file does not count",
       [](Home& h) -> std::optional<fs::path> {
         // This creates a directory under the file's exact name, so a bare existence test would
         // wrongly report a find.
         fs::create_directories(h.at("Documents/Dayweaver Workspace/metadata/workspace-db.json"));
         return std::nullopt;
       }},
      {"DAYWEAVER_CONFIG_DIR first",
       [](Home& h) -> std::optional<fs::path> {
         auto file = h.data_in("A");
         h.data_in("B");
         h.config("cfg-a", config_naming(h.at("A")));
         h.config("cfg-b", config_naming(h.at("B")));
         // Both variables name usable folders with different workspaces, so answering B would mean
         // they were read in the wrong order.
         setenv("DAYWEAVER_CONFIG_DIR", h.at("cfg-a").c_str(), 1);
         setenv("BRENIK_CONFIG_DIR", h.at("cfg-b").c_str(), 1);
         return file;
       }},
      {"an empty DAYWEAVER_CONFIG_DIR gives way to BRENIK_CONFIG_DIR",
       [](Home& h) -> std::optional<fs::path> {
         h.data_in("A");
         auto file = h.data_in("B");
         h.config(".dayweaver", config_naming(h.at("A")));
         h.config("cfg-b", config_naming(h.at("B")));
         // Set but empty counts as not set. The .dayweaver configuration naming A is a decoy:
         // getting A would mean the second variable had been passed over too.
         setenv("DAYWEAVER_CONFIG_DIR", "", 1);
         setenv("BRENIK_CONFIG_DIR", h.at("cfg-b").c_str(), 1);
         return file;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop so that each case has an empty home. The setup must run before
    // find_database, because it writes the files and sets the variables that the search reads.
    Home home;
    auto expected = c.setup(home);
    EXPECT_EQ(find_database(), expected);
  }
}

// The stored text must be an integer from end to end, with at most one sign and no blanks or
// fraction. "+-5" catches a reader that strips the plus and then accepts a minus, and the twenty
// nines lie beyond the range of int64_t.
TEST(ImportedAt, ReadsOnlyDecimalIntegers) {
  struct Case {
    const char* stored;  // nullptr: no row
    std::optional<int64_t> value;
  } cases[] = {
      {nullptr, std::nullopt},
      {"1773144000", 1773144000},
      {"+5", 5},
      {"-5", -5},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5.0", std::nullopt},
      {"+-5", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    testkit::TestDb plan;
    if (c.stored) {
      auto insert = plan.db.prepare("INSERT INTO plan_meta (key, value) VALUES ('dayweaver_imported_at', ?1)");
      ASSERT_TRUE(insert && insert->bind(1, c.stored).run());
    }
    EXPECT_EQ(imported_at(plan.db), c.value) << (c.stored ? c.stored : "(no row)");
  }
}

// Relative paths are split at both separators, empty and "." pieces are dropped, and ".." removes
// the piece before it. In "files/../../x" the first ".." removes files and the second finds
// nothing left to remove, so the path is refused. A leading "/" makes the path absolute and leaves
// it as it is, even with a backslash inside. A NUL byte is refused in both kinds, and the invalid
// byte in the last workspace becomes U+FFFD.
TEST(Resolve, JoinsPiecesAtEitherSeparatorAndStaysInsideTheWorkspace) {
  const fs::path w = "/home/me/Dayweaver Workspace";
  struct Case {
    fs::path workspace;
    // A std::string with an explicit length, because two rows contain a NUL byte at which a plain
    // C string would end.
    std::string path;
    std::optional<std::string> full;
  } cases[] = {
      {w, "files\\report.pdf", "/home/me/Dayweaver Workspace/files/report.pdf"},
      {w, "files//report.pdf", "/home/me/Dayweaver Workspace/files/report.pdf"},
      {w, "\\\\files\\\\report.pdf\\", "/home/me/Dayweaver Workspace/files/report.pdf"},
      {w, "./files/old/../report.pdf", "/home/me/Dayweaver Workspace/files/report.pdf"},
      {w, "files/..", "/home/me/Dayweaver Workspace"},
      {w, "../up/./x", std::nullopt},
      {w, "files/../../x", std::nullopt},
      {w, "..\\..\\etc\\passwd", std::nullopt},
      {w, std::string("files/a\0b.pdf", 13), std::nullopt},
      {w, std::string("/tmp/a\0b", 8), std::nullopt},
      {w, "/tmp/x", "/tmp/x"},
      {w, "/tmp\\x", "/tmp\\x"},
      {w, "", "/home/me/Dayweaver Workspace"},
      {"", "a\\b", "a/b"},
      {"/ws/\xff", "a", "/ws/\xEF\xBF\xBD/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::resolve(c.workspace, c.path), c.full) << c.path;
}

// An application state over a database file in its own temporary folder. dir is declared before
// state because the lambda that opens the database reads it during construction.
struct App {
  testkit::TempDir dir;
  app::AppState state{[this] {
    auto db = plan::open_connection(dir.file("dayweaver.sqlite"));
    EXPECT_TRUE(db && plan::initialize(*db) && routines::initialize(*db));
    return std::move(*db);
  }()};
  app::CommandResult call(std::string_view name) { return app::dispatch(state, name, json::object()); }
};

TEST(Commands, StatusAndImportThroughTheCommandTable) {
  Home home;
  App app;
  // Stops time, so that the import time reported further down can be compared with an exact value.
  clock::FakeClock clock(testkit::kSomeNow);

  // No data file exists yet: import is an error, while status is still a success that reports
  // nulls.
  auto missing = app.call("dayweaver_import");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Couldn't find Dayweaver's data on this computer.");
  EXPECT_EQ(app.call("dayweaver_status")->dump(), R"({"path":null,"imported_at":null})");

  const fs::path file = home.at("Documents/Dayweaver Workspace/metadata/workspace-db.json");
  write_bytes(file, read_bytes(fixtures() / "workspace-db.json"));
  EXPECT_EQ(app.call("dayweaver_status")->dump(),
            ordered_json({{"path", file.string()}, {"imported_at", nullptr}}).dump());

  auto summary = app.call("dayweaver_import");
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->dump(), R"({"tasks":7,"events":8,"notes":7,"routines":6,"files":5,"skipped":8})");
  // The plan as it was before the import stays as a snapshot beside it.
  const fs::path snapshots = app.dir.path() / "snapshots";
  // Exactly one, which also shows that the failed import at the start of the test took no
  // snapshot.
  ASSERT_EQ(std::distance(fs::directory_iterator(snapshots), fs::directory_iterator()), 1);
  auto before = sql::Connection::open(fs::directory_iterator(snapshots)->path().string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(before);
  // No tasks here, against the seven just imported, proves that the snapshot was taken before the
  // import wrote anything.
  EXPECT_EQ(testing::rows(*before, "SELECT COUNT(*) FROM tasks"), "0\n");
  EXPECT_EQ((*app.call("dayweaver_status"))["imported_at"], testkit::kSomeNow);

  // Cut off in the middle of an array. Only the start of the message is compared, since the
  // remainder describes the particular parse failure.
  write_bytes(file, "{\"tasks\": [");
  auto broken = app.call("dayweaver_import");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with("The Dayweaver data file isn't valid: ")) << broken.error();

  // A plan found damaged gets no snapshot of the damage pushing a good one out, and no import.
  write_bytes(file, read_bytes(fixtures() / "workspace-db.json"));
  // Counted again after the valid file is back in place, so that the stopped writing is the one
  // thing left to make the next import fail.
  const auto taken = std::distance(fs::directory_iterator(snapshots), fs::directory_iterator());
  ASSERT_TRUE(app.state.stop_writing());
  // This is SQLite's own text for a write on a read-only connection, passed on unchanged.
  EXPECT_EQ(app.call("dayweaver_import").error(), "attempt to write a readonly database");
  EXPECT_EQ(std::distance(fs::directory_iterator(snapshots), fs::directory_iterator()), taken);
}

}  // namespace
}  // namespace dayweaver::legacy
