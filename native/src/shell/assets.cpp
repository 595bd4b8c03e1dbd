/*
 * Answers a request for a front-end file from Brotli-packed copies held in the program.
 * serve_asset finds the path by a linear scan, unpacks the file whole and labels it through
 * mime_type. No state is kept between calls, so a second request for the same file unpacks it
 * again.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace dayweaver::shell {

std::string_view mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder name: "/v1.2/data" has its dot at 3 and its
  // slash at 5, so it has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string extension(path.substr(dot));
  // tolower is undefined for negative values other than EOF, so the lambda takes unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  for (const auto& [suffix, type] : kTypes) {
    if (suffix == extension) return type;
  }
  return "application/octet-stream";
}

Response serve_asset(std::span<const EmbeddedAsset> assets, std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const EmbeddedAsset& asset : assets) {
    if (asset.path != path) continue;
    std::string body(asset.size, '\0');
    // Capacity going in, bytes written coming out. The decoder fails when the file needs more than
    // asset.size, and the comparison below catches one that needs less.
    size_t size = body.size();
    auto status = BrotliDecoderDecompress(asset.packed.size(), asset.packed.data(), &size,
                                          reinterpret_cast<uint8_t*>(body.data()));
    // Only a build fault can make an embedded file unreadable; answer it as a server error.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size) {
      return {500, "text/plain; charset=utf-8", "The embedded file " + std::string(path) + " is damaged."};
    }
    return {200, std::string(mime_type(path)), std::move(body)};
  }
  return {404, "text/plain; charset=utf-8", "Not found: " + std::string(path)};
}

}  // namespace dayweaver::shell
