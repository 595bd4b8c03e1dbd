/*
 * Checks how a routine is read from JSON and from a database row, and how it is written back as
 * JSON. The JSON reader is strict and refuses a wrong shape with a message naming the key. The row
 * reader forgives odd `days` texts, but a wrong column type fails the whole list. The row tests
 * fill a TestDb by direct SQL, past the checks in save_routine, and read through list_routines.
 */
#include <gtest/gtest.h>

#include "routines/routines.h"
#include "testkit/testkit.h"

namespace dayweaver::routines {
namespace {

using testkit::TestDb;

// Only `title` and `days` are needed, so the other expectations on `minimal` show defaults; the
// unknown key `colour` is ignored rather than refused.
TEST(RoutineJson, ReadsRequiredKeysDefaultsAndNulls) {
  auto minimal = routine_from_json(json::parse(R"({"title": "Stretch", "days": [1, 3], "colour": "red"})"));
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_FALSE(minimal->id);
  EXPECT_EQ(minimal->title, "Stretch");
  EXPECT_EQ(minimal->project, "");
  EXPECT_EQ(minimal->priority, "normal");
  EXPECT_FALSE(minimal->estimate_minutes);
  EXPECT_EQ(minimal->days, (std::vector<uint8_t>{1, 3}));
  EXPECT_FALSE(minimal->remind_minute);
  EXPECT_TRUE(minimal->active);
  EXPECT_FALSE(minimal->last_run_on);

  auto full = routine_from_json(json::parse(R"({"id": 7, "title": "Read", "project": "Home", "priority": "high",
      "estimate_minutes": 30, "days": [255, 0, 0], "remind_minute": 540, "active": false,
      "last_run_on": "2026-03-09"})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->id, 7);
  EXPECT_EQ(full->priority, "high");
  EXPECT_EQ(full->estimate_minutes, 30);
  EXPECT_EQ(full->days, (std::vector<uint8_t>{255, 0, 0}));  // as given; saving filters them
  EXPECT_EQ(full->remind_minute, 540);
  EXPECT_FALSE(full->active);
  EXPECT_EQ(full->last_run_on, "2026-03-09");

  auto nulls = routine_from_json(json::parse(
      R"({"id": null, "title": "x", "days": [], "estimate_minutes": null, "remind_minute": null, "last_run_on": null})"));
  ASSERT_TRUE(nulls) << nulls.error();
  // The `||` chain is true as soon as one of the four holds a value, so a null read as 0 would
  // fail here.
  EXPECT_FALSE(nulls->id || nulls->estimate_minutes || nulls->remind_minute || nulls->last_run_on);
}

TEST(RoutineJson, RefusesWrongShapesNamingTheKey) {
  // A key with a plain default, such as `project` or `active`, may be left out but not set to
  // null. Numbers are judged by how they are written, so 1.0 is refused like 1.5. The `id` case is
  // one above the largest signed 64-bit value, 9223372036854775807.
  struct Case {
    const char* input;
    const char* error;
  } cases[] = {
      {R"({"days": [1]})", "missing field `title`"},
      {R"({"title": "x"})", "missing field `days`"},
      {R"({"title": null, "days": [1]})", "`title` must be a string, not null"},
      {R"({"title": "x", "days": null})", "`days` must be an array of integers from 0 to 255, not null"},
      {R"({"title": "x", "days": [1.5]})",
       "`days` must hold integers from 0 to 255, not a number with a fraction or exponent"},
      {R"({"title": "x", "days": [1.0]})",
       "`days` must hold integers from 0 to 255, not a number with a fraction or exponent"},
      {R"({"title": "x", "days": ["1"]})", "`days` must hold integers from 0 to 255, not a string"},
      {R"({"title": "x", "days": [300]})", "`days` must hold integers from 0 to 255, not 300"},
      {R"({"title": "x", "days": [-1]})", "`days` must hold integers from 0 to 255, not -1"},
      {R"({"title": "x", "days": [1], "project": null})", "`project` must be a string, not null"},
      {R"({"title": "x", "days": [1], "priority": null})", "`priority` must be a string, not null"},
      {R"({"title": "x", "days": [1], "active": null})", "`active` must be a boolean, not null"},
      {R"({"title": "x", "days": [1], "active": 1})", "`active` must be a boolean, not an integer"},
      {R"({"title": "x", "days": [1], "estimate_minutes": 2.5})",
       "`estimate_minutes` must be a 64-bit integer or null, not a number with a fraction or exponent"},
      {R"({"title": "x", "days": [1], "remind_minute": "540"})",
       "`remind_minute` must be a 64-bit integer or null, not a string"},
      {R"({"title": "x", "days": [1], "id": 9223372036854775808})",
       "`id` must be a 64-bit integer or null, not an integer beyond 64 bits"},
      {R"({"title": "x", "days": [1], "last_run_on": 20260309})",
       "`last_run_on` must be a string or null, not an integer"},
      {R"([1, 2])", "expected a routine object, not an array"},
  };
  for (const auto& c : cases) {
    auto read = routine_from_json(json::parse(c.input));
    ASSERT_FALSE(read) << c.input;
    EXPECT_EQ(read.error(), c.error) << c.input;
  }
}

TEST(RoutineJson, WritesAllNineKeysInOrderWithNulls) {
  Routine routine{.title = "Stretch", .days = {1, 3}};
  // ordered_json keeps keys in the order they were added; a plain json object would sort them and
  // hide a change of order.
  ordered_json j = to_json(routine);
  std::vector<std::string> keys;
  for (auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "project", "priority", "estimate_minutes", "days",
                                            "remind_minute", "active", "last_run_on"}));
  EXPECT_EQ(j.dump(),
            R"({"id":null,"title":"Stretch","project":"","priority":"normal","estimate_minutes":null,"days":[1,3],)"
            R"("remind_minute":null,"active":true,"last_run_on":null})");
  // What is written reads back as the same routine.
  auto again = routine_from_json(json::parse(j.dump()));
  ASSERT_TRUE(again);
  EXPECT_EQ(to_json(*again), j);
}

// Rows written by older versions or by the import hold `days` texts the save never writes.
TEST(RoutineRow, ReadsDaysLeniently) {
  TestDb t;
  // Each piece between commas is trimmed and read alone, and a bad piece is dropped without losing
  // its neighbours. In the sixth case 256 does not fit a uint8_t, and -1, -0, a lone + and ++1 are
  // refused, which leaves 255 and 007 as 7. Order and duplicates stay as stored, and no limit to
  // real weekdays applies here.
  struct Case {
    const char* days;
    std::vector<uint8_t> read;
  } cases[] = {
      {"1,2,3,4,5", {1, 2, 3, 4, 5}},
      {"1, 2,x,,+3", {1, 2, 3}},
      {"9", {9}},
      {"5,1,5", {5, 1, 5}},
      {" 0 ,\t6", {0, 6}},
      {"255,256,-1,-0,+,++1,007", {255, 7}},
      {"", {}},
      {"1.5,2e1, 4", {4}},
  };
  auto insert = *t.db.prepare("INSERT INTO routines (title, days, created_at) VALUES ('r', ?1, 0)");
  for (const auto& c : cases) {
    insert.bind(1, c.days);
    ASSERT_TRUE(insert.run());
  }
  auto routines = list_routines(t.db);
  ASSERT_TRUE(routines) << routines.error();
  ASSERT_EQ(routines->size(), std::size(cases));
  // Every row has the title 'r', so matching by index relies on list_routines returning equal
  // titles in the order they were inserted.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ((*routines)[i].days, cases[i].read) << cases[i].days;
}

TEST(RoutineRow, ActiveIsAnyNonZeroAndAWrongTypeFailsTheWholeList) {
  TestDb t;
  ASSERT_TRUE(
      t.db.execute("INSERT INTO routines (title, active, created_at) VALUES ('a', 0, 0), ('b', -3, 0), ('c', 1, 0)"));
  auto routines = list_routines(t.db);
  ASSERT_TRUE(routines);
  EXPECT_FALSE((*routines)[0].active);
  EXPECT_TRUE((*routines)[1].active);
  EXPECT_TRUE((*routines)[2].active);

  // An INTEGER column in SQLite still stores text that does not look like a number, so 'soon'
  // stays Text; '30' would have been turned into an integer.
  ASSERT_TRUE(t.db.execute("UPDATE routines SET estimate_minutes = 'soon' WHERE title = 'c'"));
  auto broken = list_routines(t.db);
  ASSERT_FALSE(broken);
  // Columns count from zero: id, title, project, priority, then estimate_minutes at 4.
  EXPECT_EQ(broken.error(), "Invalid column type Text at index: 4, name: estimate_minutes");
}

}  // namespace
}  // namespace dayweaver::routines
