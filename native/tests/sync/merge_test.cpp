// Three computers change one plan apart, then read each other's files in many orders (with
// copies that arrive twice, cut short or damaged first): every computer must end with the same
// rows in every table, and the merge rules must hold.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "plan/plan.h"
#include "routines/routines.h"
#include "support/clock.h"
#include "support/files.h"
#include "sync/sync.h"
#include "testkit/testkit.h"

namespace dayweaver::sync {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// Opens the plan at path, or creates it when there is none, with the routines' and sync's
// initializers, since the tests use both on this one connection. The caller owns the connection
// that is moved out.
sql::Connection open_at(const fs::path& path) {
  auto db = plan::open_plan(path.string(), {routines::initialize, initialize});
  EXPECT_TRUE(db) << db.error();
  return std::move(*db);
}

// Every row of every table the computers share, as text.
std::string shared_rows(sql::Connection& db) {
  std::string out;
  for (const char* table :
       {"tasks", "task_files", "task_comments", "quick_notes", "plan_activity", "time_entries", "routines"}) {
    // Sorting by id keeps the order in which rows arrived out of the comparison, and SELECT *
    // brings every column into it, so a difference in a single field shows up.
    auto statement = db.prepare(std::string("SELECT * FROM ") + table + " ORDER BY id");
    EXPECT_TRUE(statement);
    out += std::string("## ") + table + "\n";
    const int columns = sqlite3_column_count(statement->handle());
    (void)statement->each([&](sql::Row&) {
      for (int c = 0; c < columns; ++c) {
        // SQLite gives a null pointer for a NULL value. Writing it as a word keeps it apart from
        // an empty string, and the text is copied at once because the pointer does not outlive the
        // next step.
        const unsigned char* text = sqlite3_column_text(statement->handle(), c);
        out += text ? reinterpret_cast<const char*>(text) : "NULL";
        out += '|';
      }
      out += '\n';
    });
  }
  return out;
}

// Runs write inside plan::journalled as a change from the window. The callback may return any
// Result or a Status: its value is dropped and only the error is passed on. A failed ASSERT leaves
// this function but not the test that called it, which is also why it returns void.
template <class F>
void change(sql::Connection& db, F&& write) {
  auto done = plan::journalled(db, plan::kFromWindow, [&](sql::Connection& db) -> Status {
    auto written = write(db);
    if (!written) return fail(written.error());
    return {};
  });
  ASSERT_TRUE(done) << done.error();
}

// Sets the title alone in the patch, so a rename does not compete with another computer's edit of
// a different field. Call it inside change() to have it journalled.
Result<plan::Task> rename(sql::Connection& db, int64_t id, const std::string& title) {
  plan::TaskPatch patch;
  patch.title = title;
  return plan::update_task(db, id, patch);
}

// Looks for the current title, so ids are read before the renames. The computers start from copies
// of one plan, so an id found on one names the same task on the others.
int64_t id_of(sql::Connection& db, const std::string& title) {
  auto statement = db.prepare("SELECT id FROM tasks WHERE title = ?1");
  statement->bind(1, title);
  EXPECT_TRUE(statement->one()) << title;
  return statement->row().i64("id");
}

// The query must name its result column v and return at least one row.
std::string text_of(sql::Connection& db, const std::string& query) {
  auto statement = db.prepare(query);
  EXPECT_TRUE(statement->one()) << query;
  return statement->row().text("v");
}

// Like text_of, but the column must be named n and hold an integer.
int64_t count_of(sql::Connection& db, const std::string& query) {
  auto statement = db.prepare(query);
  EXPECT_TRUE(statement->one()) << query;
  return statement->row().i64("n");
}

// VACUUM INTO writes a complete database even while the source is open with content still in its
// write-ahead log, which copying the main file alone could miss. The target must not already hold
// a database.
void copy_plan(sql::Connection& from, const fs::path& to) {
  auto vacuum = from.prepare("VACUUM INTO ?1");
  vacuum->bind(1, to.string());
  ASSERT_TRUE(vacuum->run());
}

// The files of every computer's subfolder in `folder`.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& sub : fs::directory_iterator(folder)) {
    if (!sub.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(sub.path())) {
      if (file.path().extension() == ".changes") found.push_back(file.path());
    }
  }
  // Directory iteration has no fixed order. Sorting makes "as written" and the seeded shuffles
  // start from the same list on every run.
  std::sort(found.begin(), found.end());
  return found;
}

// Stands in for the tool that carries files between computers: the file lands under the same
// subfolder and file name in another computer's folder. With cut, only that many leading bytes
// arrive.
void deliver(const fs::path& file, const fs::path& folder, std::optional<size_t> cut = std::nullopt) {
  const fs::path target = folder / file.parent_path().filename() / file.filename();
  fs::create_directories(target.parent_path());
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The minimum keeps a cut longer than the file from padding it with zero bytes.
  if (cut) bytes.resize(std::min(*cut, bytes.size()));
  // Truncating lets a whole copy replace a damaged one at the same path. The temporary stream
  // closes at the end of this statement, so the bytes are written before the next sync reads them.
  std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
}

// Counted in seconds, like clock.now(); calls that take milliseconds get it multiplied by 1000.
constexpr int64_t kStart = testkit::kSomeNow;

// The files' checksum, written out here as a second reader would.
std::string fnv(std::string_view bytes) {
  // This is 64-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo
  // 2^64. The loop takes unsigned bytes, so values above 0x7F are not sign-extended.
  uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  // Sixteen hex digits, with leading zeros kept, and the terminating null.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// One computer in the exchange. Each has its own folder, as it would on separate disks, so a
// change file reaches another computer only when a test delivers it.
struct Machine {
  std::string name;
  fs::path plan;
  fs::path folder;
};

// Tests pick computers by position: 0 is the desk, 1 the laptop and 2 the tablet.
class Merge : public ::testing::Test {
 protected:
  TempDir dir;
  // Time moves only through advance(), which makes tracked seconds and the question of which edit
  // is later exact.
  clock::FakeClock clock{kStart};
  std::vector<Machine> computers;

  // Does one exchange between a plan and its folder. A failed call is recorded and answered with
  // an empty report, so the test can carry on.
  FolderReport sync(sql::Connection& db, const Machine& computer) {
    auto report = sync_with_folder(db, computer.folder, computer.name, clock.now() * 1000);
    EXPECT_TRUE(report) << report.error();
    return report ? *report : FolderReport{};
  }

  // Three computers holding the same plan, each with its own folder, that know of each other.
  void SetUp() override {
    {
      // The plan is filled before it is copied, so the tasks and the routine have the same ids on
      // all three computers.
      auto first = open_at(dir.path() / "start.sqlite");
      change(first, [](sql::Connection& db) -> Status {
        for (const char* title : {"Write report", "Call Bob", "Plan trip"}) {
          DW_TRY(plan::create_task(db, title, "today", std::nullopt));
        }
        routines::Routine routine;
        routine.title = "Water plants";
        // Due on every weekday, so the routine pass makes a task whatever day the test's date
        // falls on.
        routine.days = {0, 1, 2, 3, 4, 5, 6};
        DW_TRY(routines::save_routine(db, routine));
        return Status{};
      });
      for (const char* name : {"desk", "laptop", "tablet"}) {
        Machine computer{name, dir.path() / (std::string(name) + ".sqlite"),
                         dir.path() / (std::string(name) + "-sync")};
        copy_plan(first, computer.plan);
        fs::create_directories(computer.folder);
        computers.push_back(computer);
      }
    }
    // They join one after another, each seeing the ones before in its folder.
    for (size_t i = 0; i < computers.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        // Only the names of subfolders are carried over, no files. The desk finds nobody, the
        // laptop finds the desk, and the tablet finds both; a subfolder met twice does no harm, as
        // create_directories accepts one that exists.
        for (const auto& sub : fs::directory_iterator(computers[j].folder)) {
          fs::create_directories(computers[i].folder / sub.path().filename());
        }
      }
      auto db = open_at(computers[i].plan);
      sync(db, computers[i]);
    }
  }
};

TEST(ChangeFile, ReadsBackWhatWasWrittenAndRefusesAnythingElseWhole) {
  ChangeFile file;
  file.computer = "00112233445566aa";
  file.name = "desk";
  file.seq = 3;
  file.written_at = kStart;
  Entry entry;
  // Needs more than 32 bits, so a time narrowed on the way would not read back the same.
  entry.at = int64_t{1} << 50;
  entry.summary = "Added \u201cWrite\u201d";
  RowChange row;
  row.table = "tasks";
  row.kind = "change";
  row.id = 7;
  // Text, null and a fraction each have to survive. The null matters most: it is a field set to
  // nothing, which differs from a field not mentioned.
  row.fields = json{{"title", "Write"}, {"estimate_minutes", nullptr}, {"sort_order", 1.5}};
  row.tracked_added = 60;
  entry.rows.push_back(row);
  file.entries.push_back(entry);
  const std::string bytes = encode(file);

  auto read = decode(bytes);
  ASSERT_TRUE(read) << read.error();
  // Comparing the encoded bytes again covers all fields at once, without a comparison for each
  // type.
  EXPECT_EQ(encode(*read), bytes);

  std::string newer = bytes;
  // The replacement has the same 11 characters, so the body keeps its length but no longer fits
  // its checksum. That is why the end line is written anew further down.
  newer.replace(newer.find("\"version\":1"), 11, "\"version\":9");
  std::string flipped = bytes;
  // One letter changes and the length stays the same, so only the checksum can tell; the expected
  // answer is "damaged", not "truncated".
  flipped[flipped.find("Write")] = 'w';
  const struct {
    std::string bytes;
    std::string why;
  } cases[] = {
      {bytes.substr(0, bytes.size() / 2), "truncated"},
      {bytes.substr(0, bytes.size() - 3), "truncated"},
      {flipped, "damaged"},
      {"PK\x03\x04 not ours at all", "not a change file"},
      {"", "not a change file"},
  };
  for (const auto& c : cases) {
    auto refused = decode(c.bytes);
    ASSERT_FALSE(refused) << c.why;
    EXPECT_EQ(refused.error(), c.why);
  }
  // A newer version's file, whole and with its checksum right.
  const std::string body = newer.substr(0, newer.rfind("\n#dayweaver-changes "));
  // Gives the altered body a correct length and checksum, leaving the version as the only reason
  // to refuse it.
  auto newer_refused = decode(body + "\n#dayweaver-changes " + std::to_string(body.size()) + " " + fnv(body) + "\n");
  ASSERT_FALSE(newer_refused);
  EXPECT_EQ(newer_refused.error(), "written by a newer version of Dayweaver");
}

TEST_F(Merge, EveryOrderOfTheFilesGivesEveryComputerTheSamePlan) {
  const std::string today = "2026-03-10";
  int64_t report_id = 0, bob_id = 0, trip_id = 0;
  {
    // The desk: renames a task, edits a field the laptop edits too (earlier), deletes a task the
    // laptop edits, runs a timer, adds an update and a quick note, runs the routine pass.
    auto db = open_at(computers[0].plan);
    report_id = id_of(db, "Write report");
    bob_id = id_of(db, "Call Bob");
    trip_id = id_of(db, "Plan trip");
    change(db, [&](sql::Connection& db) { return rename(db, report_id, "Write the report"); });
    change(db, [&](sql::Connection& db) {
      plan::TaskPatch patch;
      // The laptop writes the same field 660 seconds later, and the later text must win on every
      // computer.
      patch.notes = "from the desk";
      return plan::update_task(db, bob_id, patch);
    });
    // The laptop, not knowing of this, renames the task and comments on it later. The deletion
    // still has to win over those later edits, and the comment goes with the task.
    change(db, [&](sql::Connection& db) { return plan::delete_task(db, trip_id); });
    change(db, [&](sql::Connection& db) { return plan::toggle_timer(db, report_id); });
    clock.advance(600);
    change(db, [&](sql::Connection& db) { return plan::toggle_timer(db, report_id); });
    change(db, [&](sql::Connection& db) { return plan::add_comment(db, bob_id, "desk update"); });
    change(db, [&](sql::Connection& db) { return plan::add_note(db, "desk note"); });
    change(db, [&](sql::Connection& db) { return plan::create_task(db, "New on desk", "today", std::nullopt); });
    // Desk and laptop both run the pass for the same date before hearing from each other, yet one
    // routine task must remain. The third argument is the day's midnight, here 12 hours before the
    // start.
    ASSERT_TRUE(routines::run_routines(db, *local_time::Date::parse_iso(today), kStart - 43'200, clock.now()));
    sync(db, computers[0]);
  }
  clock.advance(60);
  {
    auto db = open_at(computers[1].plan);
    change(db, [&](sql::Connection& db) {
      plan::TaskPatch patch;
      // The desk changed this task's title. Different fields of one task must both survive, so
      // priority and title are checked together at the end.
      patch.priority = "high";
      patch.notes = "from the laptop";
      return plan::update_task(db, report_id, patch);
    });
    change(db, [&](sql::Connection& db) {
      plan::TaskPatch patch;
      patch.notes = "the laptop's, later";
      return plan::update_task(db, bob_id, patch);
    });
    change(db, [&](sql::Connection& db) { return rename(db, trip_id, "Plan the trip"); });
    change(db, [&](sql::Connection& db) { return plan::add_comment(db, trip_id, "lost with the trip"); });
    change(db, [&](sql::Connection& db) { return plan::toggle_timer(db, report_id); });
    clock.advance(300);
    change(db, [&](sql::Connection& db) { return plan::toggle_timer(db, report_id); });
    change(db, [&](sql::Connection& db) { return plan::add_comment(db, bob_id, "laptop update"); });
    change(db, [&](sql::Connection& db) { return plan::add_note(db, "laptop note"); });
    ASSERT_TRUE(routines::run_routines(db, *local_time::Date::parse_iso(today), kStart - 43'200, clock.now()));
    sync(db, computers[1]);
  }
  {
    // The tablet hears from the desk first and then adds an update to the desk's new task: a
    // file that must wait, on a computer that has not seen the desk's, for the desk's file.
    auto db = open_at(computers[2].plan);
    for (const fs::path& file : files_in(computers[0].folder)) deliver(file, computers[2].folder);
    sync(db, computers[2]);
    // The lookup works only because the sync above has already merged the desk's new task.
    const int64_t fresh = id_of(db, "New on desk");
    change(db, [&](sql::Connection& db) { return plan::add_comment(db, fresh, "tablet update"); });
    sync(db, computers[2]);
  }

  // Save each computer's plan and folder as they stand, to replay the exchange in other orders.
  std::vector<fs::path> saved;
  for (const Machine& computer : computers) {
    auto db = open_at(computer.plan);
    saved.emplace_back(computer.plan.string() + ".saved");
    copy_plan(db, saved.back());
    fs::copy(computer.folder, computer.folder.string() + ".saved", fs::copy_options::recursive);
  }
  auto restore = [&] {
    for (size_t i = 0; i < computers.size(); ++i) {
      // The side files must go with the database: a log left from the previous round does not
      // belong to the restored file. No connection is open here, as each round closes its own.
      for (const char* tail : {"", "-wal", "-shm"}) fs::remove(computers[i].plan.string() + tail);
      fs::copy_file(saved[i], computers[i].plan);
      fs::remove_all(computers[i].folder);
      fs::copy(computers[i].folder.string() + ".saved", computers[i].folder, fs::copy_options::recursive);
    }
  };
  // The files as each computer wrote them, from the saved folders (each computer's own only).
  std::vector<fs::path> all;
  for (const Machine& computer : computers) {
    // Reads from the saved copies because restore() removes and refills the live folders.
    const fs::path own_root = computer.folder.string() + ".saved";
    // The tablet's folder holds the desk's files too: they arrive twice.
    for (const fs::path& file : files_in(own_root)) all.push_back(file);
  }

  using Order = std::function<void(std::vector<fs::path>&, std::mt19937&)>;
  const std::vector<std::pair<std::string, Order>> orders = {
      {"as written", [](auto&, auto&) {}},
      {"reversed", [](auto& files, auto&) { std::reverse(files.begin(), files.end()); }},
      {"shuffled", [](auto& files, auto& random) { std::shuffle(files.begin(), files.end(), random); }},
      {"shuffled twice over",
       [](auto& files, auto& random) {
         // Every file appears twice, in random positions, so a repeat can arrive long after the
         // first copy was applied.
         auto twice = files;
         twice.insert(twice.end(), files.begin(), files.end());
         std::shuffle(twice.begin(), twice.end(), random);
         files = twice;
       }},
  };
  // The first result becomes the reference for all 24 (4 orders, 2 seeds, 3 computers), so plans
  // must agree between orders as well as between computers.
  std::optional<std::string> agreed;
  for (const auto& [name, order] : orders) {
    for (unsigned seed : {1u, 2u}) {
      restore();
      std::vector<std::string> finals;
      // Each computer gets every file of the others in this order.
      for (size_t i = 0; i < computers.size(); ++i) {
        std::vector<fs::path> incoming;
        for (const fs::path& file : all) {
          // Keeps files whose subfolder has a 16-character name, the length of a computer's id. It
          // does not look at whose they are, so a computer also gets its own files back.
          if (file.parent_path().filename().string().size() == 16) incoming.push_back(file);
        }
        // Gives 7, 8, 9 for the first seed and 14, 15, 16 for the second, so no two computers or
        // rounds share a shuffle.
        std::mt19937 random(seed * 7 + static_cast<unsigned>(i));
        order(incoming, random);
        auto db = open_at(computers[i].plan);
        for (const fs::path& file : incoming) {
          deliver(file, computers[i].folder);
          // Syncing after each file makes the merge pass through every half-arrived state,
          // including files whose predecessors are not there yet.
          sync(db, computers[i]);
        }
        sync(db, computers[i]);
        finals.push_back(shared_rows(db));
      }
      for (const std::string& rows : finals) {
        if (!agreed) agreed = rows;
        EXPECT_EQ(rows, *agreed) << name << " " << seed;
      }
    }
  }

  // The rules, read on one of them.
  auto db = open_at(computers[1].plan);
  EXPECT_EQ(text_of(db, "SELECT title || '/' || priority AS v FROM tasks WHERE id = " + std::to_string(report_id)),
            "Write the report/high");
  EXPECT_EQ(text_of(db, "SELECT notes AS v FROM tasks WHERE id = " + std::to_string(bob_id)), "the laptop's, later");
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM tasks WHERE id = " + std::to_string(trip_id)), 0);
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM task_comments WHERE task_id = " + std::to_string(trip_id)), 0);
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM time_entries WHERE task_id = " + std::to_string(report_id)), 2);
  // The desk timed 600 seconds and the laptop 300. Tracked time is added up, unlike other fields,
  // where the later value replaces the earlier.
  EXPECT_EQ(count_of(db, "SELECT tracked_seconds AS n FROM tasks WHERE id = " + std::to_string(report_id)), 900);
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM task_comments WHERE body LIKE '%update'"), 3);
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM quick_notes"), 2);
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM tasks WHERE routine_id IS NOT NULL"), 1);
  // Ids stay below 2^53, the range in which a double holds every whole number exactly.
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM tasks WHERE id >= (1 << 53)"), 0);
}

TEST_F(Merge, AFileCutShortOrDamagedIsReportedAndAppliedOnceWhole) {
  {
    auto db = open_at(computers[0].plan);
    change(db, [&](sql::Connection& db) { return rename(db, id_of(db, "Call Bob"), "Call Robert"); });
    sync(db, computers[0]);
  }
  const auto written = files_in(computers[0].folder);
  ASSERT_EQ(written.size(), 1u);
  auto db = open_at(computers[1].plan);
  const std::string before = shared_rows(db);
  // An empty file, one cut near its start, and one that lacks just the final newline and the last
  // checksum digit.
  for (size_t cut : {size_t{0}, size_t{40}, fs::file_size(written[0]) - 2}) {
    deliver(written[0], computers[1].folder, cut);
    auto report = sync(db, computers[1]);
    EXPECT_EQ(shared_rows(db), before);
    auto desk =
        std::find_if(report.others.begin(), report.others.end(), [](auto& o) { return o.unreadable.size() == 1; });
    // For the empty file only the unchanged rows are checked, not how the report describes it.
    if (cut > 0) {
      ASSERT_NE(desk, report.others.end());
      EXPECT_FALSE(desk->in_step);
    }
  }
  // Overwrites the cut copy at the same path; the earlier failures must not keep the whole file
  // from being applied.
  deliver(written[0], computers[1].folder);
  auto report = sync(db, computers[1]);
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM tasks WHERE title = 'Call Robert'"), 1);
  ASSERT_FALSE(report.others.empty());
  EXPECT_TRUE(std::all_of(report.others.begin(), report.others.end(), [](auto& o) { return o.unreadable.empty(); }));
  // History names the computer, and the change can be undone here like any other.
  auto history = plan::list_journal(db, 1);
  ASSERT_TRUE(history);
  ASSERT_EQ(history->size(), 1u);
  EXPECT_EQ(history->front().source, "computer");
  EXPECT_EQ(history->front().client, "desk");
  // Undo takes the id of the merged entry in this computer's own journal, and the old title has to
  // come back.
  ASSERT_TRUE(plan::undo(db, {history->front().id}, false, plan::kFromWindow));
  EXPECT_EQ(count_of(db, "SELECT COUNT(*) AS n FROM tasks WHERE title = 'Call Bob'"), 1);
}

TEST_F(Merge, AFolderThatIsGonePausesSyncingAndThePlanKeepsWorking) {
  auto db = open_at(computers[0].plan);
  // Moved aside rather than deleted, so it can return with its contents.
  fs::rename(computers[0].folder, computers[0].folder.string() + ".away");
  change(db, [&](sql::Connection& db) { return rename(db, id_of(db, "Call Bob"), "Call Robert"); });
  auto report = sync(db, computers[0]);
  // A missing folder is not a failed call: sync() still gets a report, and the reason is in its
  // problem field.
  ASSERT_TRUE(report.problem);
  EXPECT_NE(report.problem->find("is not there"), std::string::npos);
  EXPECT_FALSE(fs::exists(computers[0].folder));  // nothing made in its place
  // Back again, the change made meanwhile is written.
  fs::rename(computers[0].folder.string() + ".away", computers[0].folder);
  report = sync(db, computers[0]);
  EXPECT_FALSE(report.problem);
  // Exactly one file: the change made while the folder was away was neither lost nor written
  // twice.
  EXPECT_EQ(files_in(computers[0].folder).size(), 1u);
}

TEST_F(Merge, AFileNamingAnythingOutsideThePlanChangesNothing) {
  auto db = open_at(computers[1].plan);
  const std::string before = shared_rows(db);
  // The first two name tables that exist but are not shared; the others carry SQL inside a column
  // or table name. Each must be refused by name, before it becomes part of a statement.
  for (const auto& [table, column] :
       std::vector<std::pair<std::string, std::string>>{{"sqlite_master", "sql"},
                                                        {"plan_journal", "summary"},
                                                        {"tasks", "title = 'x'; DROP TABLE tasks; --"},
                                                        {"tasks\"; DROP TABLE tasks; --", "title"}}) {
    ChangeFile file;
    file.computer = "0123456789abcd00";
    file.name = "desk";
    file.seq = 1;
    Entry entry;
    entry.at = kStart << 16;
    entry.rows.push_back(RowChange{table, "change", 1, 0, "", json{{column, "x"}}, std::nullopt});
    file.entries.push_back(entry);
    // Calls the merge directly, without encoding or a folder, so a refusal here comes from the
    // contents and not from the file's checksum.
    auto applied = apply_file(db, file, kStart * 1000);
    EXPECT_FALSE(applied) << table << "." << column;
  }
  EXPECT_EQ(shared_rows(db), before);
}

}  // namespace
}  // namespace dayweaver::sync

namespace dayweaver::sync {
namespace {

TEST(Joining, OnlyACopyOfThePlanTheFolderKeepsMayJoinIt) {
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directories(shared);
  {
    auto first = open_at(dir.path() / "first.sqlite");
    ASSERT_TRUE(plan::create_task(first, "Pack the tiles", "today", "House"));
  }
  // A plain file copy is enough because the block above has closed the connection, and SQLite
  // folds its log into the main file when the last one closes.
  fs::copy_file(dir.path() / "first.sqlite", dir.path() / "copy.sqlite");
  auto first = open_at(dir.path() / "first.sqlite");
  auto copy = open_at(dir.path() / "copy.sqlite");
  // Created from nothing, so it shares no origin with first, even though it has the same tables.
  auto other = open_at(dir.path() / "other.sqlite");
  ASSERT_TRUE(plan::create_task(other, "A plan of its own", "today", ""));

  ASSERT_TRUE(start_syncing(first, shared));
  EXPECT_TRUE(fs::exists(shared / "plan.json"));
  auto refused = start_syncing(other, shared);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This folder keeps a plan that this computer's plan did not start from. To share it, start from a copy "
            "of the other computer's plan file, or choose an empty folder.");
  // The refusal must leave syncing off, with no folder remembered in this plan.
  EXPECT_FALSE(sync_folder(other));
  // A copy joins; the first computer, once it has written there, comes back whatever it changed since.
  ASSERT_TRUE(start_syncing(copy, shared));
  ASSERT_TRUE(look(first, now_ms()));
  ASSERT_TRUE(plan::create_task(first, "Made after joining", "today", ""));
  // Writes the task made after joining to the folder, so the plan that leaves and returns is no
  // longer the one that first joined.
  ASSERT_TRUE(look(first, now_ms()));
  ASSERT_TRUE(stop_syncing(first));
  EXPECT_TRUE(start_syncing(first, shared));
}

}  // namespace
}  // namespace dayweaver::sync
