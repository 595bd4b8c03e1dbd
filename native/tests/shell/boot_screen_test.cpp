/*
 * Checks how the theme and mode shown at start are kept in a small JSON file. store_look writes a
 * look only when both values are known ones. read_look replaces each half it cannot use with its
 * default, lagoon or system, so a missing or damaged file still gives a usable look. colours_of
 * turns that look into colours.
 */
#include "shell/gtk_boot_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testkit/testkit.h"

namespace dayweaver::shell {
namespace {

// Takes the characters as they are; reading with >> would drop white space.
std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BootScreen, TheStoredLookIsReadBackAtTheNextStart) {
  testkit::TempDir dir;
  const auto file = dir.path() / "com.example" / "look.json";  // the folder does not exist yet
  EXPECT_EQ(read_look(file).theme, "lagoon");
  EXPECT_EQ(read_look(file).mode, "system");

  ASSERT_TRUE(store_look(file, {{"theme", "amber"}, {"mode", "dark"}}));
  Look look = read_look(file);
  EXPECT_EQ(std::tuple(look.theme, look.mode), std::tuple("amber", "dark"));
  EXPECT_STREQ(colours_of(look).background, "#150e06");
  EXPECT_TRUE(colours_of(look).dark);
  EXPECT_STREQ(colours_of(Look{"cobalt", "light"}).background, "#f8fafe");
}

TEST(BootScreen, OnlyALookThePageCanChooseIsKept) {
  testkit::TempDir dir;
  const auto file = dir.path() / "look.json";
  ASSERT_TRUE(store_look(file, {{"theme", "iris"}, {"mode", "light"}}));
  // An unknown theme, a mode in the wrong case, a missing mode, a number and a non-object: each
  // must be refused and leave the iris and light stored above.
  const json refused[] = {{{"theme", "neon"}, {"mode", "dark"}},
                          {{"theme", "iris"}, {"mode", "Dark"}},
                          {{"theme", "iris"}},
                          {{"theme", 3}, {"mode", "dark"}},
                          json::array()};
  for (const json& args : refused) {
    EXPECT_FALSE(store_look(file, args)) << args.dump();
  }
  EXPECT_EQ(read_look(file).theme, "iris");
  EXPECT_EQ(read_look(file).mode, "light");
}

TEST(BootScreen, ADamagedOrForeignFileGivesTheDefaultLook) {
  testkit::TempDir dir;
  const auto file = dir.path() / "look.json";
  for (const char* text : {"", "{", "[]", R"({"theme": "neon", "mode": "sepia"})", R"({"theme": 1, "mode": null})"}) {
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // read_look opens it.
    std::ofstream(file) << text;
    Look look = read_look(file);
    EXPECT_EQ(std::tuple(look.theme, look.mode), std::tuple("lagoon", "system")) << text;
  }
  // One valid half is kept.
  std::ofstream(file) << R"({"theme": "cobalt", "mode": "sepia"})";
  EXPECT_EQ(read_look(file).theme, "cobalt");
  EXPECT_EQ(read_look(file).mode, "system");
  // Storing over a damaged file replaces it.
  ASSERT_TRUE(store_look(file, {{"theme", "cobalt"}, {"mode", "dark"}}));
  EXPECT_EQ(json::parse(read_text(file)), (json{{"theme", "cobalt"}, {"mode", "dark"}}));
}

}  // namespace
}  // namespace dayweaver::shell
