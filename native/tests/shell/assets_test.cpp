/*
 * Checks the front end built into the program: how a request path finds its embedded file, how the
 * packed bytes are unpacked and typed, and that the configured window has a page to open.
 * serve_asset takes the list of assets as an argument, so a test can pass a broken one of its own.
 * Failures are told by status: 404 for an unknown path, 500 for a stream that does not unpack.
 */
#include "shell/assets.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell_config.h"
#include "shell/config.h"

namespace dayweaver::shell {
namespace {

TEST(Assets, EveryEmbeddedFileUnpacksAndTheFrontEndIsThere) {
  auto assets = embedded_assets();
  ASSERT_FALSE(assets.empty());
  for (const auto& asset : assets) {
    auto answer = serve_asset(assets, asset.path);
    EXPECT_EQ(answer.status, 200) << asset.path;
    EXPECT_EQ(answer.body.size(), asset.size) << asset.path;
    // Packing may make a tiny file slightly larger, so up to 15 bytes of growth is allowed.
    EXPECT_LT(asset.packed.size(), asset.size + 16) << asset.path;
  }
  auto index = serve_asset(assets, "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.mime, "text/html; charset=utf-8");
  EXPECT_NE(index.body.find("<title>Dayweaver</title>"), std::string::npos);
}

TEST(Assets, UnknownPathsAreRealNotFoundAnswers) {
  // Paths match exactly: the leading slash and the case count, and `..` is not resolved.
  for (const char* path : {"/missing.js", "/assets", "/index.html/", "/../index.html", "index.html", "/INDEX.HTML"}) {
    auto answer = serve_asset(embedded_assets(), path);
    EXPECT_EQ(answer.status, 404) << path;
    EXPECT_EQ(answer.mime, "text/plain; charset=utf-8");
  }
}

TEST(Assets, MimeTypesFollowTheExtension) {
  // The extension is matched without regard to case, and only in the last path part: the dot in
  // `/assets.d/README` belongs to a folder, so that file gets the general type.
  struct Case {
    const char* path;
    const char* mime;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-BQ.js", "text/javascript; charset=utf-8"},
      {"/assets/index-C_.CSS", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/logo.png", "image/png"},
      {"/assets.d/README", "application/octet-stream"},
      {"/archive.tar.zst", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type(c.path), c.mime) << c.path;
}

TEST(Assets, ADamagedStreamIsAServerErrorNotGarbage) {
  static const unsigned char garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const EmbeddedAsset broken[] = {{"/index.html", garbage, 100}};
  EXPECT_EQ(serve_asset(broken, "/index.html").status, 500);
}

// The window the app opens is the embedded front end's page.
TEST(Assets, TheWindowOpensAnEmbeddedPage) {
  auto config = parse_config(app::shell_config());
  ASSERT_TRUE(config) << config.error();
  for (const WindowConfig& window : config->windows) {
    // Asset paths start with a slash and window urls do not, so a url of index.html is looked up
    // as /index.html.
    EXPECT_TRUE(std::ranges::any_of(embedded_assets(), [&](const EmbeddedAsset& a) {
      return a.path == "/" + window.url;
    })) << window.url;
  }
}

}  // namespace
}  // namespace dayweaver::shell
