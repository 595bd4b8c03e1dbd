/*
 * Checks the comments, file links and quick notes of a plan, each test on a database of its own. A
 * test calls a plan function, looks at the value it returns, and then counts rows with plain SQL
 * to see what was stored or logged. Results hold either a value or an error text, so a test reads
 * through the result or compares error(). Where times matter a FakeClock stands in for the real
 * one and is moved by hand between calls.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "plan/plan.h"
#include "testkit/testkit.h"

namespace dayweaver::plan {
namespace {

using clock::FakeClock;
using testkit::kSomeNow;
using testkit::TempDir;
using testkit::TestDb;

TEST(Comments, AreTrimmedOrderedAndNeverEmpty) {
  TestDb t;
  FakeClock clock(kSomeNow);
  auto task = *create_task(t.db, "Task", std::nullopt, std::nullopt);
  EXPECT_EQ(add_comment(t.db, task.id, " \t ").error(), "Write something first.");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM task_comments"), 0);
  ASSERT_TRUE(add_comment(t.db, task.id, "  first  "));
  // Gives the second comment a later time, so the order checked below is oldest first.
  clock.advance(1);
  auto with = add_comment(t.db, task.id, "second");
  ASSERT_EQ(with->comments.size(), 2u);
  EXPECT_EQ(with->comments[0].body, "first");
  EXPECT_EQ(with->comments[1].body, "second");
  // The one entry comes from create_task; adding comments logs nothing.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity"), 1);
  EXPECT_EQ(add_comment(t.db, 42, "orphan").error(), "Query returned no rows");
}

// A trailing slash or "/." is skipped to reach the last component, while "..", "." and the root
// have none and give nullopt. A byte that is not valid UTF-8 becomes U+FFFD, so the name can
// always be kept as text.
TEST(Files, FileNamesOfPaths) {
  struct Case {
    std::string path;
    std::optional<std::string> name;
  } cases[] = {
      {"/home/me/report.pdf", "report.pdf"},
      {"/home/me/folder/", "folder"},
      {"/home/me/folder/.", "folder"},
      {"relative.txt", "relative.txt"},
      {"/home/me/caf\xE9.txt", "caf\uFFFD.txt"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"/home/..", std::nullopt},
      {".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
}

TEST(Files, AttachIsIdempotentPerPathAndReportsExistence) {
  TestDb t;
  TempDir dir;
  FakeClock clock(kSomeNow);
  std::string real = dir.file("notes.md");
  // The unnamed stream closes at the end of this statement, so the file is on disk before it is
  // attached.
  std::ofstream(real) << "hello";
  auto task = *create_task(t.db, "Task", std::nullopt, std::nullopt);

  ASSERT_TRUE(attach_file(t.db, task.id, real));
  // A minute passes so that a second attach that replaced the row would show in added_at.
  clock.advance(60);
  auto twice = attach_file(t.db, task.id, real);
  ASSERT_EQ(twice->files.size(), 1u);
  EXPECT_EQ(twice->files[0].added_at, kSomeNow);
  EXPECT_EQ(twice->files[0].name, "notes.md");
  EXPECT_TRUE(twice->files[0].exists);
  // The repeated attach adds no second file row but is still logged, hence two entries for one
  // file.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM plan_activity WHERE summary = 'Attached notes.md'"), 2);

  EXPECT_EQ(attach_file(t.db, task.id, "/").error(), "That isn't a file.");

  // Existence is looked up when the task is loaded, not stored at attach time: the same row now
  // reports false.
  std::filesystem::remove(real);
  auto gone = *load_task(t.db, task.id);
  EXPECT_FALSE(gone.files[0].exists);

  // Detaching checks the owner: another task's id deletes nothing.
  auto other = *create_task(t.db, "Other", std::nullopt, std::nullopt);
  // "Other" has no files, so this empty list proves little; the next line shows that the row
  // survived.
  EXPECT_EQ(detach_file(t.db, other.id, gone.files[0].id)->files.size(), 0u);
  EXPECT_EQ(load_task(t.db, task.id)->files.size(), 1u);
  EXPECT_EQ(detach_file(t.db, task.id, gone.files[0].id)->files.size(), 0u);
  // An id that matches no file is no error: the task comes back as it is.
  EXPECT_EQ(detach_file(t.db, task.id, 999)->files.size(), 0u);
}

// Rows written for a task id that is not there would show up on the task that later gets it.
TEST(Comments, AndFilesForAMissingTaskWriteNothing) {
  TestDb t;
  EXPECT_EQ(add_comment(t.db, 1, "orphan").error(), "Query returned no rows");
  EXPECT_EQ(attach_file(t.db, 1, "/tmp/orphan.md").error(), "Query returned no rows");
  EXPECT_EQ(t.count("SELECT (SELECT COUNT(*) FROM task_comments) + (SELECT COUNT(*) FROM task_files) + "
                    "(SELECT COUNT(*) FROM plan_activity)"),
            0);
  auto later = *create_task(t.db, "Later", std::nullopt, std::nullopt);
  // The refused calls above used id 1. The first task must get that same id, or the two checks
  // below would prove nothing.
  ASSERT_EQ(later.id, 1);
  EXPECT_TRUE(later.comments.empty());
  EXPECT_TRUE(later.files.empty());
}

TEST(Files, APathHoldingANulIsNotAFile) {
  TestDb t;
  TempDir dir;
  std::ofstream(dir.file("real.md")) << "hello";
  auto task = *create_task(t.db, "Task", std::nullopt, std::nullopt);
  // The system would look at "real.md" alone and report it as there.
  EXPECT_EQ(attach_file(t.db, task.id, dir.file("real.md") + std::string(1, '\0') + "gone").error(),
            "That isn't a file.");
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM task_files"), 0);
}

// The import's links: a path is linked once, at the time given, and one without a last
// component is named by the whole path.
TEST(Files, LinkingKeepsOnePathPerTaskAndNamesItByItsLastComponent) {
  TestDb t;
  auto task = *create_task(t.db, "Task", std::nullopt, std::nullopt);
  EXPECT_EQ(link_file(t.db, task.id, "/w/files/report.pdf", 100), true);
  // False means the path was already linked; the row keeps its first time, 100, and not 200.
  EXPECT_EQ(link_file(t.db, task.id, "/w/files/report.pdf", 200), false);
  EXPECT_EQ(link_file(t.db, task.id, "/w/files/..", 300), true);
  const auto files = load_task(t.db, task.id)->files;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "report.pdf");
  EXPECT_EQ(files[0].added_at, 100);
  EXPECT_EQ(files[1].name, "/w/files/..");
  EXPECT_EQ(files[1].added_at, 300);
}

TEST(QuickNotes, AddFinishAndListNewestFirstUpTo200) {
  TestDb t;
  FakeClock clock(kSomeNow);
  EXPECT_EQ(add_note(t.db, "\n ").error(), "Write something first.");
  // Leaves 50 notes more than the list returns. Newest first, 200 entries run from note 249 down
  // to note 50.
  for (int i = 0; i < 250; ++i) {
    clock.advance(1);
    ASSERT_TRUE(add_note(t.db, " note " + std::to_string(i) + " "));
  }
  auto notes = *list_notes(t.db);
  ASSERT_EQ(notes.size(), 200u);
  EXPECT_EQ(notes.front().body, "note 249");
  EXPECT_EQ(notes.back().body, "note 50");

  // Finishing returns the notes still open, so the next newest moves to the front.
  auto after = finish_note(t.db, notes.front().id);
  EXPECT_EQ(after->front().body, "note 248");
  EXPECT_EQ(finish_note(t.db, 12345).error(), "Query returned no rows");
}

// The title is the first line, cut at 140 characters and not bytes: the accented prefix is 10
// characters long, which leaves room for 130 of the 150 y's. The task's notes get the whole body
// when the title could not hold it, and stay empty otherwise.
TEST(QuickNotes, TurningANoteIntoATask) {
  struct Case {
    std::string body;
    std::string title;
    std::string notes;
  } cases[] = {
      {"  Call the bank  ", "Call the bank", ""},
      {"Buy milk\r\nand bread\nand eggs", "Buy milk", "Buy milk\r\nand bread\nand eggs"},
      {std::string(200, 'x'), std::string(140, 'x'), std::string(200, 'x')},
      {"Ünïcödé 🌅 " + std::string(150, 'y'), "Ünïcödé 🌅 " + std::string(130, 'y'),
       "Ünïcödé 🌅 " + std::string(150, 'y')},
  };
  for (const auto& c : cases) {
    TestDb t;
    ASSERT_TRUE(add_note(t.db, c.body));
    auto task = note_to_task(t.db, list_notes(t.db)->front().id);
    ASSERT_TRUE(task) << task.error();
    EXPECT_EQ(task->title, c.title);
    EXPECT_EQ(task->bucket, "today");
    EXPECT_EQ(task->notes, c.notes);
    EXPECT_TRUE(list_notes(t.db)->empty());
  }
}

TEST(QuickNotes, ANoteWithAnEmptyFirstLineStaysOpen) {
  TestDb t;
  ASSERT_TRUE(add_note(t.db, "\nsecond line"));  // trimmed to "second line"
  // Inserted directly because add_note trims, and so could not store a body that starts with a
  // line break.
  ASSERT_TRUE(t.db.execute("INSERT INTO quick_notes (body, created_at) VALUES ('\nonly later', 1)"));
  int64_t id = t.db.last_insert_rowid();
  EXPECT_EQ(note_to_task(t.db, id).error(), "Give the task a name.");
  // The empty first line gives an empty title, which is refused; the note must not be used up by
  // the failed attempt.
  EXPECT_EQ(list_notes(t.db)->size(), 2u);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tasks"), 0);
  EXPECT_EQ(note_to_task(t.db, 999).error(), "Query returned no rows");
}

}  // namespace
}  // namespace dayweaver::plan
