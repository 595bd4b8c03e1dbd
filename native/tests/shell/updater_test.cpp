#include "shell/updater.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "release_kit.h"

namespace dayweaver::shell {
namespace {

using namespace release_kit;

const Version kCurrent = *parse_version("0.2.1");

TEST(Updater, VersionsFollowSemanticVersioningPrecedence) {
  // Each version is older than the next one.
  const char* ordered[] = {"0.2.0",      "0.2.1-alpha",  "0.2.1-alpha.1", "0.2.1-alpha.beta",
                           "0.2.1-beta", "0.2.1-beta.2", "0.2.1-beta.11", "0.2.1-rc.1",
                           "0.2.1",      "v0.2.2",       "0.10.0",        "1.0.0"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(compare_versions(*parse_version("1.0.0+build.5"), *parse_version("1.0.0")), 0);
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "-1.2.3", "1.2.3+", "V1.2.3"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

std::string manifest(const std::string& version, const std::string& url = "https://example.com/a.tar",
                     const std::string& signature = "sig") {
  return json{{"version", version},
              {"notes", "Faster\nSecond line"},
              {"pub_date", "2026-12-01T10:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

TEST(Updater, AManifestOffersOnlyANewerVersionForThisPlatform) {
  auto offered = read_manifest(manifest("v0.3.0"), kCurrent, "linux-x86_64");
  ASSERT_TRUE(offered && *offered);
  EXPECT_EQ(offer_json(**offered),
            (json{{"version", "0.3.0"}, {"notes", "Faster\nSecond line"}, {"date", "2026-12-01T10:00:00Z"}}));
  EXPECT_EQ((*offered)->url, "https://example.com/a.tar");

  struct Case {
    const char* offered;
    const char* running;
    const char* platform;
    bool offers;
  } cases[] = {
      {"0.3.0", "0.2.1", "darwin-aarch64", false},       // not for this platform
      {"0.3.0", "0.3.0", "linux-x86_64", false},         // the same version
      {"0.3.0", "1.0.0", "linux-x86_64", false},         // older
      {"0.3.0-beta.1", "0.2.1", "linux-x86_64", false},  // a pre-release is not offered to a release
      {"0.3.0-beta.2", "0.3.0-beta.1", "linux-x86_64", true},
      {"0.3.0", "0.3.0-beta.1", "linux-x86_64", true},
  };
  for (const auto& c : cases) {
    auto result = read_manifest(manifest(c.offered), *parse_version(c.running), c.platform);
    ASSERT_TRUE(result) << c.offered;
    EXPECT_EQ(result->has_value(), c.offers) << c.offered << " to " << c.running << " on " << c.platform;
  }
}

TEST(Updater, AManifestThatIsNotValidAsAWholeIsAnError) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"<html>", "The update manifest is not a JSON object."},
      {R"({"platforms": {}})", "The update manifest has no version."},
      {R"({"version": "soon", "platforms": {}})", "The update manifest's version is not a semantic version."},
      {R"({"version": "1.0.0", "notes": 3, "platforms": {}})", "The update manifest's \"notes\" is not a text."},
      {R"({"version": "1.0.0"})", "The update manifest has no platforms."},
      {R"({"version": "1.0.0", "platforms": {"linux-x86_64": {"url": "https://e/a"}}})",
       "The update manifest's entry for linux-x86_64 lacks its url or signature."},
      // Even an entry for another platform must be sound, and never plain http.
      {R"({"version": "1.0.0", "platforms": {"windows-x86_64": {"url": "http://e/a", "signature": "s"}}})",
       "The update manifest's entry for windows-x86_64 is not an https address."},
  };
  for (const auto& c : cases) {
    auto result = read_manifest(c.text, kCurrent, "linux-x86_64");
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(Updater, RegistrationNeedsHttpsEndpointsAndAKey) {
  EXPECT_TRUE(Updater::create(
      {{"endpoints", {"https://e/latest.json"}}, {"pubkey", "k"}, {"requireSignedVersion", true}}, "0.2.1", {}));
  EXPECT_EQ(Updater::create({{"endpoints", {"http://e/latest.json"}}, {"pubkey", "k"}}, "0.2.1", {}).error(),
            "The updater's endpoints must be https addresses.");
  EXPECT_EQ(Updater::create({{"endpoints", json::array()}, {"pubkey", "k"}}, "0.2.1", {}).error(),
            "The updater has no endpoints.");
  EXPECT_EQ(Updater::create({{"endpoints", {"https://e/l.json"}}}, "0.2.1", {}).error(),
            "The updater has no public key.");
}

// The whole flow against a loopback HTTPS server: the manifest, the download, the signature
// check, the install into a copy of the app in a temporary folder, the relaunch.
class UpdateFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(https.ok()) << "openssl could not make the test certificates";
    ASSERT_TRUE(key.ok()) << "minisign could not make a key";
    https.server().Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(served_manifest, "application/json");
    });
    https.server().Get("/update.tar", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(read_file(archive), "application/x-tar");
    });
    archive = make_archive(releases.path(), copy.script("new"), "new module");
  }

  Updater updater(const std::string& endpoint = "", BeforeInstall before_install = {}) {
    auto made = Updater::create({{"endpoints", {endpoint.empty() ? https.url("/latest.json") : endpoint}},
                                 {"pubkey", key.public_key()},
                                 {"testCertificateAuthority", https.ca_file()}},
                                "0.2.1", copy.place, std::move(before_install));
    EXPECT_TRUE(made) << made.error();
    return *made;
  }
  Result<json> check(const Updater& u) {
    Answer<Result<json>> answer;
    u.check(answer.callback());
    return answer.get();
  }
  Status install(const Updater& u) {
    Answer<Status> answer;
    u.download_and_install(answer.callback());
    return answer.get();
  }
  // Offers version `version` of the archive signed for `signed_version`.
  void offer(const std::string& version, const std::string& signed_version) {
    served_manifest = manifest(version, https.url("/update.tar"), key.sign(archive, "version:" + signed_version));
  }

  SigningKey key;
  testkit::TempDir releases;
  InstalledCopy copy;
  fs::path archive;
  std::string served_manifest;
  LoopbackHttps https;  // last: its server stops first, while what it serves still exists
};

TEST_F(UpdateFlow, UpToDateNothingIsOffered) {
  offer("0.2.1", "0.2.1");
  auto u = updater();
  auto answer = check(u);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(install(u).error(), "There is no update to install. Check for updates first.");
}

TEST_F(UpdateFlow, ANewerSignedBuildIsInstalledAndRelaunched) {
  offer("0.3.0", "0.3.0");
  auto u = updater();
  auto answer = check(u);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["version"], "0.3.0");
  EXPECT_FALSE(u.installed());
  Status installed = install(u);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_TRUE(u.installed());

  EXPECT_EQ(read_file(copy.place.executable), copy.script("new"));
  EXPECT_EQ(read_file(copy.place.module), "new module");
  EXPECT_EQ(read_file(copy.place.boot_module()), "new module (boot)");
  // The replaced files keep their modes; no temporary file is left.
  EXPECT_EQ(fs::status(copy.place.executable).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(fs::status(copy.place.module).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(fs::status(copy.place.boot_module()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}));

  // The relaunch starts the new file at the path resolved at start, with the marker once.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    relaunch(copy.place.executable, {"dayweaver", "--automation", kUpdatedMarker}, true);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(copy.dir.path() / "out"), "new --automation --updated\n");
}

TEST_F(UpdateFlow, RefusedUpdatesReplaceNothing) {
  auto u = updater();
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string error;
  } cases[] = {
      {"signed for an older version", [&] { offer("0.3.0", "0.2.0"); },
       "The update's signature is not for version 0.3.0: an older release may be offered as a new one."},
      {"archive changed after signing",
       [&] {
         offer("0.3.0", "0.3.0");
         archive = make_archive(releases.path(), copy.script("evil"), "evil module");
       },
       "The update's signature does not match: it was not signed by the maker of Dayweaver, or it was changed."},
      {"signed archive of the wrong shape",
       [&] {
         archive = releases.path() / "odd.tar";
         write_file(releases.path() / "dayweaver", "x");
         run("tar --format=ustar -cf " + archive.string() + " -C " + releases.path().string() + " dayweaver");
         offer("0.3.0", "0.3.0");
       },
       "The update archive lacks the program or one of its window modules."},
      {"signed archive without the boot module",
       [&] {
         archive = releases.path() / "no-boot.tar";
         write_file(releases.path() / "libdayweaver_shell.so", "new module");
         run("tar --format=ustar -cf " + archive.string() + " -C " + releases.path().string() +
             " dayweaver libdayweaver_shell.so");
         offer("0.3.0", "0.3.0");
       },
       "The update archive lacks the program or one of its window modules."},
  };
  for (auto& c : cases) {
    c.serve();
    ASSERT_TRUE(check(u)) << c.name;
    Status installed = install(u);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_EQ(read_file(copy.place.executable), copy.script("old")) << c.name;
    EXPECT_EQ(read_file(copy.place.module), "old module") << c.name;
    EXPECT_EQ(read_file(copy.place.boot_module()), "old module (boot)") << c.name;
    EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}))
        << c.name;
    EXPECT_FALSE(u.installed());
  }
}

// The app snapshots the plan here: only for an update that will be installed, and one it
// cannot snapshot is not installed.
TEST_F(UpdateFlow, TheStepBeforeInstallingRunsOnlyForAVerifiedUpdateAndItsErrorStopsIt) {
  std::atomic<int> calls = 0;
  auto u = updater("", [&]() -> Status {
    ++calls;
    return fail("Couldn't make a snapshot of the plan: No space left on device");
  });
  offer("0.3.0", "0.2.0");
  ASSERT_TRUE(check(u));
  EXPECT_FALSE(install(u));
  EXPECT_EQ(calls, 0);

  offer("0.3.0", "0.3.0");
  ASSERT_TRUE(check(u));
  EXPECT_EQ(install(u).error(), "Couldn't make a snapshot of the plan: No space left on device");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read_file(copy.place.executable), copy.script("old"));
  EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}));
  EXPECT_FALSE(u.installed());

  auto allowing = updater("", [&]() -> Status {
    ++calls;
    return {};
  });
  ASSERT_TRUE(check(allowing));
  ASSERT_TRUE(install(allowing));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(read_file(copy.place.executable), copy.script("new"));
}

TEST_F(UpdateFlow, TransportFailuresAreErrors) {
  https.server().Get("/to-http", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://localhost:9/latest.json");
  });
  https.server().Get("/huge.json", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kMaxManifest + 1, ' '), "application/json");
  });
  https.server().Get("/missing.json",
                     [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  struct Case {
    std::string endpoint;
    std::string error_start;
  } cases[] = {
      // Port 9 (discard) on loopback: nobody listens.
      {"https://127.0.0.1:9/latest.json", "Could not fetch the update manifest: "},
      {https.url("/to-http"), "Could not fetch the update manifest: Protocol \"http\" not supported"},
      {https.url("/huge.json"), "Could not fetch the update manifest: it is larger than 1 MiB."},
      {https.url("/missing.json"), "Could not fetch the update manifest: the server answered 404."},
  };
  for (const auto& c : cases) {
    auto answer = check(updater(c.endpoint));
    ASSERT_FALSE(answer) << c.endpoint;
    EXPECT_TRUE(answer.error().starts_with(c.error_start)) << answer.error();
  }
  // Without the test's certificate authority the loopback server is not trusted.
  offer("0.3.0", "0.3.0");
  auto untrusted =
      Updater::create({{"endpoints", {https.url("/latest.json")}}, {"pubkey", key.public_key()}}, "0.2.1", copy.place);
  EXPECT_FALSE(check(*untrusted));
}

TEST_F(UpdateFlow, APackageManagedCopyIsNotUpdatedByTheApp) {
  auto managed = Updater::create({{"endpoints", {https.url("/latest.json")}}, {"pubkey", key.public_key()}}, "0.2.1",
                                 {"/usr/bin/dayweaver", "/usr/lib/dayweaver/libdayweaver_shell.so"});
  auto answer = check(*managed);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Dayweaver was installed by the system's package manager, and its updates come the same way: update it "
            "with your software updater or with sudo apt upgrade.");
  // dpkg's list of the package's files counts too, wherever they are.
  testkit::TempDir dpkg;
  write_file(dpkg.path() / "dayweaver.list", "/.\n" + copy.place.executable.string() + "\n");
  EXPECT_FALSE(refuse_package_managed(copy.place, dpkg.path()));
  EXPECT_TRUE(refuse_package_managed(copy.place, releases.path()));
}

TEST(Install, AnUnwritableFolderIsRefused) {
  InstalledCopy copy;
  // Run the check as a user who cannot write the folder: root can write anywhere.
  fs::permissions(copy.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    if (getuid() == 0 && setuid(65534) != 0) _exit(2);
    if (getuid() != 0) chmod(copy.dir.path().c_str(), 0555);
    Status status = refuse_unwritable(copy.place);
    std::string text = status ? "" : status.error();
    (void)!write(pipe_fds[1], text.data(), text.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string error;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    error.append(buffer, static_cast<size_t>(got));
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  fs::permissions(copy.dir.path(), fs::perms::owner_all);
  EXPECT_EQ(error, "Dayweaver can't update itself: you can't write to " + copy.dir.path().string() +
                       ". Install the new version the same way you installed this one.");
}

TEST(Install, OneInstallAtATime) {
  InstalledCopy copy;
  auto first = UpdateLock::take(copy.dir.path());
  ASSERT_TRUE(first);
  EXPECT_EQ(UpdateLock::take(copy.dir.path()).error(), "Another Dayweaver window is installing an update.");
}

TEST(Install, LeftoversOfAnInterruptedUpdateAreRemoved) {
  InstalledCopy copy;
  {
    auto leftover = UpdateFile::create(copy.dir.path());
    ASSERT_TRUE(leftover);
    ASSERT_TRUE(leftover->place(copy.dir.path() / ".dayweaver-update-crashed", 0600));
  }
  ASSERT_EQ(copy.files().size(), 4u);
  remove_stale_updates(copy.place);
  EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}));
}

}  // namespace
}  // namespace dayweaver::shell
