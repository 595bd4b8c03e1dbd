// The platform commands through the same entry the bridge uses. A fake `xdg-open` and
// `dbus-send` on PATH record the argument vectors they were started with into a FIFO, which the
// test reads (opening a FIFO waits for its writer, so nothing sleeps).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/commands.h"
#include "app/shell_config.h"
#include "support/paths.h"
#include "testkit/testkit.h"

namespace dayweaver::app {
namespace {

using testkit::ScopedEnv;

struct Fixture : testkit::TestApp {
  std::string fifo = dir.file("calls");
  ScopedEnv path{"PATH", (dir.path() / "bin").string()};

  Fixture() {
    std::filesystem::create_directory(dir.path() / "bin");
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  }

  // Installs a program `name` that writes "name|arg|arg...|" to the FIFO and exits with `status`.
  void fake(const std::string& name, int status = 0) {
    auto file = dir.path() / "bin" / name;
    std::ofstream(file) << "#!/bin/sh\n{ printf '%s|' " << name
                        << "; for a in \"$@\"; do printf '%s|' \"$a\"; done; echo; } > " << fifo << "\nexit " << status
                        << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  // The next line a fake wrote. Opening the FIFO waits for a writer; one that was just closing
  // (the previous fake) gives an empty read, and the FIFO is opened again.
  std::string next_call() {
    while (true) {
      std::ifstream in(fifo);
      std::string line;
      if (std::getline(in, line) && !line.empty()) return line;
    }
  }
};

TEST(PlatformCommands, OpenFileStartsTheOpenerWithThePathAsOneArgumentNeverAnOption) {
  Fixture f;
  f.fake("xdg-open");
  const auto plain = f.dir.file("report; rm -rf x.txt");
  const auto dashed = f.dir.file("-v");
  std::ofstream(plain) << "x";
  std::ofstream(dashed) << "x";

  auto opened = f.call("open_file", {{"path", plain}});
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->is_null());
  EXPECT_EQ(f.next_call(), "xdg-open|" + plain + "|");

  // A relative path that starts with "-" is handed over as "./-v".
  std::filesystem::current_path(f.dir.path());
  ASSERT_TRUE(f.call("open_file", {{"path", "-v"}}));
  EXPECT_EQ(f.next_call(), "xdg-open|./-v|");
}

TEST(PlatformCommands, OpenFileOnAMissingFileAnswersTheMovedText) {
  Fixture f;
  f.fake("xdg-open");
  const auto gone = f.dir.file("gone.txt");
  std::ofstream(gone) << "x";
  std::filesystem::remove(gone);
  for (const std::string& path : {gone, std::string(""), f.dir.file("a") + std::string(1, '\0') + "b"}) {
    auto answer = f.call("open_file", {{"path", path}});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "This file was moved or deleted since it was attached.");
  }
  EXPECT_EQ(f.call("open_file", json::object()).error(),
            "invalid args `path` for command `open_file`: command open_file missing required key path");
}

TEST(PlatformCommands, OpenFileReportsAnOpenerThatCannotStart) {
  Fixture f;  // nothing on PATH
  const auto file = f.dir.file("a.txt");
  std::ofstream(file) << "x";
  auto answer = f.call("open_file", {{"path", file}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory");
}

TEST(PlatformCommands, RevealFileAsksTheFileManagerAndFallsBackToTheFolder) {
  Fixture f;
  f.fake("dbus-send", 1);  // no file manager on the bus
  f.fake("xdg-open");
  // No existence check: the outcome is the system's.
  auto answer = f.call("reveal_file", {{"path", f.dir.file("my report, v2.md")}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  std::string uri = "file://" + f.dir.path().string() + "/my%20report%2C%20v2.md";
  EXPECT_EQ(f.next_call(),
            "dbus-send|--session|--print-reply|--reply-timeout=5000|--dest=org.freedesktop.FileManager1|"
            "/org/freedesktop/FileManager1|org.freedesktop.FileManager1.ShowItems|array:string:" +
                uri + "|string:|");
  EXPECT_EQ(f.next_call(), "xdg-open|" + f.dir.path().string() + "|");
}

TEST(PlatformCommands, McpCommandIsTheRunningExecutableAndUpdatesFollowTheConfiguration) {
  Fixture f;
  {
    // The usual folder needs no naming; any other is named, as a client passes no XDG_DATA_HOME.
    ScopedEnv data_dir(kDataDirVariable, std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    auto server = f.call("mcp_command", json::object());
    ASSERT_TRUE(server) << server.error();
    EXPECT_EQ(std::filesystem::path((*server)["command"].get<std::string>()),
              std::filesystem::read_symlink("/proc/self/exe"));
    EXPECT_EQ((*server)["args"], json::array({"--mcp"}));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ((*f.call("mcp_command", json::object()))["args"],
              json::array({"--mcp", "--data-dir", "/srv/data/com.harrowly.dayweaver"}));
  }

  EXPECT_EQ(*f.call("updates_enabled", json::object()), updates_enabled(shell_config()));
  EXPECT_FALSE(updates_enabled(R"({"plugins": {}})"));
  EXPECT_FALSE(updates_enabled(R"({"plugins": {"Updater": {}}})"));
  EXPECT_TRUE(updates_enabled(R"({"plugins": {"updater": {"endpoints": [], "pubkey": "k"}}})"));
}

}  // namespace
}  // namespace dayweaver::app
