// Where the assistant's service lives: read from the environment on every call, so a changed
// variable takes effect without a restart.
#include <cstdlib>

#include "assistant/assistant.h"
#include "support/text.h"

#ifndef KESTRIN_API_DEFAULT_BASE_URL
#error "KESTRIN_API_DEFAULT_BASE_URL (the AI service's default base address) comes from the build"
#endif

namespace dayweaver::assistant {
namespace {

// The variable's value when it is set and valid UTF-8.
std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::optional<KestrinApiConfig> kestrin_api_config() {
  std::string_view base = text::trim(environment("KESTRIN_API_BASE_URL").value_or(KESTRIN_API_DEFAULT_BASE_URL));
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.empty()) return std::nullopt;

  KestrinApiConfig config{.base_url = std::string(base), .app_token = std::nullopt};
  if (auto token = environment("KESTRIN_APP_TOKEN")) {
    std::string_view trimmed = text::trim(*token);
    if (!trimmed.empty()) config.app_token = std::string(trimmed);
  }
  return config;
}

}  // namespace dayweaver::assistant
