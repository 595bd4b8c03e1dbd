#include "shell/updater.h"

#include <gtest/gtest.h>

namespace dayweaver::shell {
namespace {

const Version kCurrent = *parse_version("0.2.1");

TEST(Updater, VersionsFollowSemanticVersioningPrecedence) {
  // Each version is older than the next one.
  const char* ordered[] = {"0.2.0",       "0.2.1-alpha", "0.2.1-alpha.1", "0.2.1-alpha.beta", "0.2.1-beta",
                           "0.2.1-beta.2", "0.2.1-beta.11", "0.2.1-rc.1",   "0.2.1",           "v0.2.2",
                           "0.10.0",      "1.0.0"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto a = parse_version(ordered[i]), b = parse_version(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_versions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_versions(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(compare_versions(*parse_version("1.0.0+build.5"), *parse_version("1.0.0")), 0);
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "-1.2.3", "1.2.3+", "V1.2.3"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(Updater, AManifestOffersOnlyANewerVersionForThisPlatform) {
  const char* newer = R"({"version": "v0.3.0", "notes": "Faster\nSecond line", "pub_date": "2026-12-01T10:00:00Z",
      "platforms": {"linux-x86_64": {"url": "https://example.com/a.tar.gz", "signature": "sig"}}})";
  auto offered = read_manifest(newer, kCurrent, "linux-x86_64");
  ASSERT_TRUE(offered) << offered.error();
  EXPECT_EQ(*offered, (json{{"version", "0.3.0"}, {"notes", "Faster\nSecond line"}, {"date", "2026-12-01T10:00:00Z"}}));

  EXPECT_TRUE(read_manifest(newer, kCurrent, "darwin-aarch64")->is_null());
  EXPECT_TRUE(read_manifest(newer, *parse_version("0.3.0"), "linux-x86_64")->is_null());
  EXPECT_TRUE(read_manifest(newer, *parse_version("1.0.0"), "linux-x86_64")->is_null());
  auto bare = read_manifest(R"({"version": "0.2.2", "platforms": {"linux-x86_64": {"url": "https://e/a", "signature": "s"}}})",
                            kCurrent, "linux-x86_64");
  EXPECT_EQ(*bare, (json{{"version", "0.2.2"}, {"notes", ""}, {"date", nullptr}}));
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
  EXPECT_TRUE(Updater::create({{"endpoints", {"https://e/latest.json"}}, {"pubkey", "k"}, {"requireSignedVersion", true}}, "0.2.1"));
  EXPECT_EQ(Updater::create({{"endpoints", {"http://e/latest.json"}}, {"pubkey", "k"}}, "0.2.1").error(),
            "The updater's endpoints must be https addresses.");
  EXPECT_EQ(Updater::create({{"endpoints", json::array()}, {"pubkey", "k"}}, "0.2.1").error(), "The updater has no endpoints.");
  EXPECT_EQ(Updater::create({{"endpoints", {"https://e/l.json"}}}, "0.2.1").error(), "The updater has no public key.");
}

}  // namespace
}  // namespace dayweaver::shell
