/*
 * Tests the updater from reading versions up to replacing the program's files. The first tests
 * call parse_version, read_manifest and Updater::create directly. UpdateFlow serves a manifest and
 * an archive over loopback HTTPS and drives an Updater through check() and then
 * download_and_install(), which needs an offer from a check before it; Answer turns their
 * callbacks into blocking calls. The Install tests work on the file steps with a temporary copy of
 * the app, and fork where a process has to be killed or has to give up its rights.
 */
#include "shell/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>

#include "release_kit.h"

namespace dayweaver::shell {
namespace {

using namespace release_kit;
using namespace std::chrono_literals;

// Dereferenced during static initialisation, so the text must stay a valid version.
const Version kCurrent = *parse_version("0.2.1");

// Numbers compare as numbers, so beta.2 comes before beta.11 and 0.2.2 before 0.10.0. A
// pre-release comes before its release, and a numeric identifier before a word (alpha.1 before
// alpha.beta). A leading "v" is accepted and changes nothing.
TEST(Updater, VersionsFollowSemanticVersioningPrecedence) {
  // Each version is older than the next one.
  const char* ordered[] = {"0.2.0",      "0.2.1-alpha",  "0.2.1-alpha.1", "0.2.1-alpha.beta",
                           "0.2.1-beta", "0.2.1-beta.2", "0.2.1-beta.11", "0.2.1-rc.1",
                           "0.2.1",      "v0.2.2",       "0.10.0",        "1.0.0"};
  // Twelve entries give eleven neighbouring pairs. Each is compared in both directions, so a
  // comparison that always answers "older" would fail.
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  // Build metadata after the "+" has no part in precedence, so the two count as equal.
  EXPECT_EQ(compare_versions(*parse_version("1.0.0+build.5"), *parse_version("1.0.0")), 0);
  // Refused are too few or too many parts, leading zeros (also in a numeric pre-release
  // identifier), an empty pre-release or build text, and a capital V.
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "-1.2.3", "1.2.3+", "V1.2.3"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

// The default signature "sig" is enough for read_manifest, which does not verify it. Tests that go
// on to install pass a real one.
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
  // There are two layers: the outer result says whether the manifest could be read, the inner
  // value whether it holds an update. Having nothing to offer is a success with an empty value.
  ASSERT_TRUE(offered && *offered);
  // The "v" of "v0.3.0" is gone, pub_date has become date, and the url is left out of this JSON,
  // so it is checked on its own.
  EXPECT_EQ(offer_json(**offered),
            (json{{"version", "0.3.0"}, {"notes", "Faster\nSecond line"}, {"date", "2026-12-01T10:00:00Z"}}));
  EXPECT_EQ((*offered)->url, "https://example.com/a.tar");

  // What counts for a pre-release is the running version: 0.3.0-beta.1 is newer than 0.2.1 but is
  // not offered to it, while 0.3.0-beta.1 does get 0.3.0-beta.2 and the final 0.3.0.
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
    // The last case has no entry for linux-x86_64, which alone would only mean "no offer", as the
    // test above shows. The bad windows entry is what turns it into an error.
    auto result = read_manifest(c.text, kCurrent, "linux-x86_64");
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.error);
  }
}

// The key "k" is accepted although it is no real key: create() only asks for one to be present,
// and a damaged key is reported when a signature is verified.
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
    // The handlers run on the server's threads and read the fixture's members at each request, so
    // a test can change what is offered after the server has started. Nothing locks those members,
    // so change them only between requests.
    https.server().Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(served_manifest, "application/json");
    });
    https.server().Get("/update.tar", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(read_file(archive), "application/x-tar");
    });
    // The new program is the same script with another word, writing to the same "out" file, so its
    // output tells which version ran.
    archive = make_archive(releases.path(), copy.script("new"), "new module");
  }

  // An empty `endpoint` means the manifest served above. The running version is fixed at 0.2.1,
  // and testCertificateAuthority lets the updater accept the loopback server's certificate.
  Updater updater(const std::string& endpoint = "", BeforeInstall before_install = {}) {
    auto made = Updater::create({{"endpoints", {endpoint.empty() ? https.url("/latest.json") : endpoint}},
                                 {"pubkey", key.public_key()},
                                 {"testCertificateAuthority", https.ca_file()}},
                                "0.2.1", copy.place, std::move(before_install));
    EXPECT_TRUE(made) << made.error();
    return std::move(*made);
  }
  // The callback holds the address of the local `answer`, so this has to wait in get() and must
  // not return early.
  Result<json> check(const Updater& u) {
    Answer<Result<json>> answer;
    u.check(answer.callback());
    return answer.get();
  }
  // Needs a check() on the same updater first that found an update; otherwise the answer is an
  // error.
  Status install(const Updater& u) {
    Answer<Status> answer;
    u.download_and_install(answer.callback());
    return answer.get();
  }
  // Offers version `version` of the archive signed for `signed_version`.
  void offer(const std::string& version, const std::string& signed_version) {
    // The signature covers the archive as it is now, but the server reads the file again at
    // download. A test that changes the archive after this call therefore serves bytes that no
    // longer match.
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
  // Being up to date is a null value, not an error. It leaves no offer behind, so the install
  // below is refused.
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(install(u).error(), "There is no update to install. Check for updates first.");
}

TEST_F(UpdateFlow, ANewerSignedBuildIsInstalledAndRelaunched) {
  offer("0.3.0", "0.3.0");
  auto u = updater();
  auto answer = check(u);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["version"], "0.3.0");
  // An offer alone does not count: installed() becomes true only after the install has succeeded.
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
  // InstalledCopy gives its files the modes 0750, 0604 and 0600, while the archive holds 0700 for
  // the program and 0600 for both modules. A mode taken from the archive would fail for the
  // program and for this module.
  EXPECT_EQ(fs::status(copy.place.module).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(fs::status(copy.place.boot_module()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}));

  // The relaunch starts the new file at the path resolved at start, with the marker once.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The relaunch replaces the running process, so it happens in a child. _exit(127) is reached
    // only when that fails, and keeps the child from going on with the tests. The arguments
    // already hold the marker, yet the output must show it once.
    relaunch(copy.place.executable, {"dayweaver", "--automation", kUpdatedMarker}, true);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The script prints its word and then "$@", which leaves out the program name, so "dayweaver"
  // does not appear.
  EXPECT_EQ(read_file(copy.dir.path() / "out"), "new --automation --updated\n");
}

TEST_F(UpdateFlow, RefusedUpdatesReplaceNothing) {
  // One updater goes through all the cases, so a refused install must also leave it able to check
  // and install again.
  auto u = updater();
  struct Case {
    const char* name;
    // Called in the loop and not while the table is built, because each case replaces what the
    // server hands out.
    std::function<void()> serve;
    std::string error;
  } cases[] = {
      {"signed for an older version", [&] { offer("0.3.0", "0.2.0"); },
       "The update's signature is not for version 0.3.0: an older release may be offered as a new one."},
      {"archive changed after signing",
       [&] {
         // Signing comes first. The rebuilt archive then takes the same path, so the download
         // holds bytes the signature does not cover.
         offer("0.3.0", "0.3.0");
         archive = make_archive(releases.path(), copy.script("evil"), "evil module");
       },
       "The update's signature does not match: it was not signed by the maker of Dayweaver, or it was changed."},
      {"signed archive of the wrong shape",
       [&] {
         // This archive holds the program alone. It is signed after it was packed, so the
         // signature is good and the refusal comes from looking at the contents.
         archive = releases.path() / "odd.tar";
         write_file(releases.path() / "dayweaver", "x");
         run("tar --format=ustar -cf " + archive.string() + " -C " + releases.path().string() + " dayweaver");
         offer("0.3.0", "0.3.0");
       },
       "The update archive lacks the program or one of its window modules."},
      {"signed archive without the boot module",
       [&] {
         // Packs the "dayweaver" file that the case before wrote into `releases`, so the order of
         // these two cases matters.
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
    // The check passes in each case because the manifest itself is sound; the fault is found only
    // during the install.
    ASSERT_TRUE(check(u)) << c.name;
    Status installed = install(u);
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error(), c.error) << c.name;
    EXPECT_EQ(read_file(copy.place.executable), copy.script("old")) << c.name;
    EXPECT_EQ(read_file(copy.place.module), "old module") << c.name;
    EXPECT_EQ(read_file(copy.place.boot_module()), "old module (boot)") << c.name;
    // Comparing the whole list also catches temporary files left in the folder.
    EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}))
        << c.name;
    EXPECT_FALSE(u.installed());
  }
}

// The app snapshots the plan here: only for an update that will be installed (verified,
// unpacked and checked, so a refused one costs no snapshot), with its version, and one it
// cannot snapshot is not installed.
TEST_F(UpdateFlow, TheStepBeforeInstallingRunsOnlyForAnUnpackedVerifiedUpdateAndItsErrorStopsIt) {
  // Atomic because the updater may call the step on another thread than the one that reads the
  // count.
  std::atomic<int> calls = 0;
  auto u = updater("", [&](std::string_view) -> Status {
    ++calls;
    return fail("Couldn't make a snapshot of the plan: No space left on device");
  });
  // The signature names 0.2.0, so the update is refused at verification and the step must not have
  // run.
  offer("0.3.0", "0.2.0");
  ASSERT_TRUE(check(u));
  EXPECT_FALSE(install(u));
  EXPECT_EQ(calls, 0);

  // Signed, but not an update archive of the right shape.
  const fs::path good = archive;
  archive = releases.path() / "odd.tar";
  write_file(releases.path() / "dayweaver", "x");
  run("tar --format=ustar -cf " + archive.string() + " -C " + releases.path().string() + " dayweaver");
  offer("0.3.0", "0.3.0");
  ASSERT_TRUE(check(u));
  EXPECT_EQ(install(u).error(), "The update archive lacks the program or one of its window modules.");
  EXPECT_EQ(calls, 0);

  // With the sound archive back, the step is reached: the count goes from 0 to 1, and the step's
  // own error comes back unchanged as the answer of the install.
  archive = good;
  offer("0.3.0", "0.3.0");
  ASSERT_TRUE(check(u));
  EXPECT_EQ(install(u).error(), "Couldn't make a snapshot of the plan: No space left on device");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read_file(copy.place.executable), copy.script("old"));
  EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}));
  EXPECT_FALSE(u.installed());

  std::string snapshotted;
  // The same manifest and archive now install, so the failure before was the step's doing alone.
  // The count goes from 1 to 2.
  auto allowing = updater("", [&](std::string_view version) -> Status {
    ++calls;
    // Copied into a string because the view need not stay valid after the call.
    snapshotted = version;
    return {};
  });
  ASSERT_TRUE(check(allowing));
  ASSERT_TRUE(install(allowing));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(snapshotted, "0.3.0");
  EXPECT_EQ(read_file(copy.place.executable), copy.script("new"));
}

// The updater owns its work: letting go of it stops a download in progress, answers it and
// waits for it, so no install goes on after the window is gone.
TEST_F(UpdateFlow, LettingGoOfTheUpdaterStopsItsWorkBeforeItReturns) {
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false, released = false;
  // The handler reports the request through `asked` and then blocks until `released`, so the
  // download is certain to be in progress when the updater goes. Waiting on the condition gives up
  // the mutex, which lets the test read `asked`.
  https.server().Get("/slow.tar", [&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex);
    asked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    response.set_content(read_file(archive), "application/x-tar");
  });
  // Built by hand because offer() points to /update.tar.
  served_manifest = manifest("0.3.0", https.url("/slow.tar"), key.sign(archive, "version:0.3.0"));
  Answer<Status> answer;
  // The promise and its future live outside the block below, so they outlast the updater and can
  // be looked at after it is gone.
  auto answered = answer.promise.get_future();
  {
    auto u = updater();
    ASSERT_TRUE(check(u));
    u.download_and_install([&](Status installed) { answer.promise.set_value(std::move(installed)); });
    // Declared after `u`, so the lock is released before the updater is destroyed at the end of
    // the block. The handler is still waiting then, so the updater has to stop the download
    // without any help from the server.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return asked; }));
  }
  // A wait of zero: the answer must already be there when the destructor has returned, not arrive
  // some time later.
  ASSERT_EQ(answered.wait_for(0s), std::future_status::ready);
  EXPECT_FALSE(answered.get());
  {
    // Lets the handler finish. It would otherwise wait forever and hold up the server's shutdown
    // at the end of the test.
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  EXPECT_EQ(read_file(copy.place.executable), copy.script("old"));
  EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}));
}

TEST_F(UpdateFlow, TransportFailuresAreErrors) {
  // The expected message names the protocol, which shows that the redirect is refused for being
  // plain http and not because the connection to port 9 failed.
  https.server().Get("/to-http", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("http://localhost:9/latest.json");
  });
  // One byte over the limit. The body is not valid JSON either, so the expected message also shows
  // that the size is judged before the content.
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
    // The updater is a temporary that lives until the end of this statement; check() has its
    // answer by then.
    auto answer = check(updater(c.endpoint));
    ASSERT_FALSE(answer) << c.endpoint;
    // Only the start is compared, as the rest of a connection error depends on the transport.
    EXPECT_TRUE(answer.error().starts_with(c.error_start)) << answer.error();
  }
  // Without the test's certificate authority the loopback server is not trusted.
  offer("0.3.0", "0.3.0");
  // Apart from the certificate authority this is what updater() makes, and the manifest holds a
  // valid offer, so the certificate alone makes the check fail.
  auto untrusted =
      Updater::create({{"endpoints", {https.url("/latest.json")}}, {"pubkey", key.public_key()}}, "0.2.1", copy.place);
  EXPECT_FALSE(check(*untrusted));
}

TEST_F(UpdateFlow, APackageManagedCopyIsNotUpdatedByTheApp) {
  // Without the test's certificate authority a fetch would end in a transport error. Getting the
  // package manager's message instead shows that the place is judged first, already at the check.
  auto managed = Updater::create({{"endpoints", {https.url("/latest.json")}}, {"pubkey", key.public_key()}}, "0.2.1",
                                 {"/usr/bin/dayweaver", "/usr/lib/dayweaver/libdayweaver_shell.so"});
  auto answer = check(*managed);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Dayweaver was installed by the system's package manager, and its updates come the same way: update it "
            "with your software updater or with sudo apt upgrade.");
  // dpkg's list of the package's files counts too, wherever they are.
  testkit::TempDir dpkg;
  // A package's list has one path on each line, and the program's own path among them is what
  // marks this copy as managed.
  write_file(dpkg.path() / "dayweaver.list", "/.\n" + copy.place.executable.string() + "\n");
  // A refusal is a failed Status, so false means refused. `releases` holds no such list, and there
  // the same copy is accepted.
  EXPECT_FALSE(refuse_package_managed(copy.place, dpkg.path()));
  EXPECT_TRUE(refuse_package_managed(copy.place, releases.path()));
}

TEST(Install, AnUnwritableFolderIsRefused) {
  InstalledCopy copy;
  // Run the check as a user who cannot write the folder: root can write anywhere.
  fs::permissions(copy.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  // Giving up root can't be undone, so the check runs in a child that sends its error text back
  // through a pipe.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    if (getuid() == 0 && setuid(65534) != 0) _exit(2);
    // A child that started as root no longer owns the folder: this chmod fails, but mode 0755
    // already keeps it from writing. A child of an ordinary user owns the folder and must take
    // away its own write permission.
    if (getuid() != 0) chmod(copy.dir.path().c_str(), 0555);
    Status status = refuse_unwritable(copy.place);
    // An empty text means the folder was not refused, which fails the comparison at the end.
    std::string text = status ? "" : status.error();
    (void)!write(pipe_fds[1], text.data(), text.size());
    _exit(0);
  }
  // The parent has to close its own write end, or read() would never see the end of the data and
  // the loop below would hang.
  close(pipe_fds[1]);
  std::string error;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    error.append(buffer, static_cast<size_t>(got));
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  // Gives the owner the write permission back, which the child may have taken away, so the
  // folder's files can be removed.
  fs::permissions(copy.dir.path(), fs::perms::owner_all);
  EXPECT_EQ(error, "Dayweaver can't update itself: you can't write to " + copy.dir.path().string() +
                       ". Install the new version the same way you installed this one.");
}

TEST(Install, OneInstallAtATime) {
  InstalledCopy copy;
  auto first = UpdateLock::take(copy.dir.path());
  ASSERT_TRUE(first);
  // `first` is still held, and both calls come from one process. A lock that counts per process,
  // as fcntl's record locks do, would let the second one through.
  EXPECT_EQ(UpdateLock::take(copy.dir.path()).error(), "Another Dayweaver window is installing an update.");
}

TEST(Install, LeftoversOfAnInterruptedUpdateAreRemoved) {
  InstalledCopy copy;
  {
    auto leftover = create_update_file(copy.dir.path());
    ASSERT_TRUE(leftover);
    // commit() gives the file a lasting name, so it stays behind after `leftover` is gone, as it
    // would after a crash.
    ASSERT_TRUE(leftover->commit(copy.dir.path() / ".dayweaver-update-crashed", 0600));
  }
  // The three installed files and the leftover. Without this the test could pass with nothing to
  // remove.
  ASSERT_EQ(copy.files().size(), 4u);
  ASSERT_TRUE(settle_update(copy.place));
  EXPECT_EQ(copy.files(), (std::vector<std::string>{"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"}));
}

// The install is killed at each of its steps in turn; the next start must then find one whole
// version (the old one before the switch was in place, the new one after) and nothing else.
TEST(Install, AKillAtAnyStepLeavesOneWholeVersionForTheNextStart) {
  testkit::TempDir releases;
  const std::vector<std::string> three = {"dayweaver", "libdayweaver_boot.so", "libdayweaver_shell.so"};
  bool finished = false;
  // Ends with the first round in which the child gets through all its steps unharmed. The limit of
  // 10 only keeps a faulty install from looping forever; reaching it without such a round fails
  // the check after the loop.
  for (int kill_at = 0; !finished && kill_at < 10; ++kill_at) {
    InstalledCopy copy;
    // Packed anew in each round because the script holds the path of this round's copy.
    const fs::path archive = make_archive(releases.path(), copy.script("new"), "new module");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int steps = 0;
      const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
      Status installed = install_archive(fd, copy.place, {}, [&](std::string_view) {
        // Round 0 dies at the first reported step, round 1 at the second, and so on. SIGKILL can't
        // be caught, so no destructor or other cleanup runs in the child.
        if (steps++ == kill_at) raise(SIGKILL);
      });
      _exit(installed ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Also true when the install failed and the child exited with 1; the check for the new version
    // below catches that.
    finished = WIFEXITED(status);
    ASSERT_TRUE(finished || WTERMSIG(status) == SIGKILL);

    auto settled = settle_interrupted_update(copy.dir.path(), {copy.dir.path()});
    ASSERT_TRUE(settled) << settled.error();
    const std::string executable = read_file(copy.place.executable), module = read_file(copy.place.module),
                      boot = read_file(copy.place.boot_module());
    // All three files must belong to one version, so a mix such as a new program with an old
    // module matches neither.
    const bool old_version = executable == copy.script("old") && module == "old module" && boot == "old module (boot)";
    const bool new_version = executable == copy.script("new") && module == "new module" && boot == "new module (boot)";
    EXPECT_TRUE(old_version || new_version) << "killed at step " << kill_at << ": " << module << ", " << boot;
    EXPECT_TRUE(!finished || new_version);
    EXPECT_EQ(copy.files(), three) << "killed at step " << kill_at;
    // The new executable starts in place of the old one only when the start replaced files.
    EXPECT_EQ(*settled, new_version && !finished && kill_at < 4) << "killed at step " << kill_at;
  }
  EXPECT_TRUE(finished);
}

// A module of another version is refused with what to do about it, before any window is shown.
TEST(Install, TheProgramRefusesAModuleOfAnotherVersion) {
  // Needs a finished build: the test runs the real program from the folder this variable names.
  const char* build = std::getenv("DAYWEAVER_BUILD_DIR");
  ASSERT_TRUE(build);
  testkit::TempDir dir;
  // The copy stands beside the module made below, so the program finds that one and not the module
  // of the build.
  fs::copy_file(fs::path(build) / "dayweaver", dir.path() / "dayweaver");
  // Has the function that shows the window as well as the version, so that the version is the only
  // thing to object to.
  write_file(dir.path() / "other.cpp",
             "extern \"C\" const char* dayweaver_module_version() { return \"0.0.1\"; }\n"
             "extern \"C\" void* dayweaver_boot_show() { return nullptr; }\n");
  ASSERT_TRUE(run("c++ -shared -fPIC -o " + dir.file("libdayweaver_boot.so") + " " + dir.file("other.cpp")));
  const std::string out = dir.file("out");
  const int status = std::system((dir.file("dayweaver") + " > " + out + " 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // A definite exit code tells a deliberate refusal from a crash, which would end in a signal or
  // in another code.
  EXPECT_EQ(WEXITSTATUS(status), 101);
  // The match stops before the program's own version, so the test need not change with each
  // release.
  EXPECT_NE(read_file(out).find(dir.file("libdayweaver_boot.so") +
                                " is from version 0.0.1 of Dayweaver, but this program is version "),
            std::string::npos)
      << read_file(out);
  EXPECT_NE(read_file(out).find("Install Dayweaver again (the same way you installed it)"), std::string::npos);
}

}  // namespace
}  // namespace dayweaver::shell
