/*
 * Turns the configuration's JSON text into a Config and answers permission questions from it.
 * parse_config walks the document, read_window fills one window, and both fetch values through
 * read, which turns a missing or mistyped key into a failure text. The first failure ends the
 * parse, so a caller gets a complete Config or none.
 */
#include "shell/config.h"

#include <algorithm>

namespace dayweaver::shell {
namespace {

// Reads `object[key]` as T; an absent key gives `fallback` when one is provided.
template <class T>
Result<T> read(const json& object, const char* key, std::optional<T> fallback = std::nullopt) {
  auto it = object.find(key);
  // An explicit null counts as absent: {"width": null} fails as lacking "width", while
  // {"minWidth": null} gives 0.
  if (it == object.end() || it->is_null()) {
    if (fallback) return *fallback;
    return fail(std::string("the shell configuration lacks \"") + key + "\"");
  }
  try {
    // A fraction is cut, not refused, when T is int: 800.5 reads as 800.
    return it->get<T>();
  } catch (const json::exception&) {
    return fail(std::string("the shell configuration's \"") + key + "\" has the wrong type");
  }
}

Result<WindowConfig> read_window(const json& entry) {
  if (!entry.is_object()) return fail("a window of the shell configuration is not an object");
  WindowConfig window;
  auto text = [&](const char* key, std::string& out, std::optional<std::string> fallback = std::nullopt) -> Status {
    DW_ASSIGN_OR_RETURN(auto value, read<std::string>(entry, key, std::move(fallback)));
    out = std::move(value);
    return {};
  };
  auto number = [&](const char* key, int& out, std::optional<int> fallback = std::nullopt) -> Status {
    DW_ASSIGN_OR_RETURN(auto value, read<int>(entry, key, fallback));
    out = value;
    return {};
  };
  auto flag = [&](const char* key, bool& out) -> Status {
    // The field's present value is the fallback, so the defaults of WindowConfig hold: without
    // "resizable" it stays true.
    DW_ASSIGN_OR_RETURN(auto value, read<bool>(entry, key, out));
    out = value;
    return {};
  };
  DW_TRY(text("label", window.label));
  DW_TRY(text("title", window.title));
  DW_TRY(text("url", window.url, "index.html"));
  DW_TRY(number("width", window.width));
  DW_TRY(number("height", window.height));
  DW_TRY(number("minWidth", window.min_width, 0));
  DW_TRY(number("minHeight", window.min_height, 0));
  DW_TRY(flag("resizable", window.resizable));
  DW_TRY(flag("decorations", window.decorations));
  DW_TRY(flag("maximized", window.maximized));
  DW_TRY(flag("fullscreen", window.fullscreen));
  return window;
}

}  // namespace

bool Config::allows(std::string_view label, std::string_view function) const {
  return std::ranges::any_of(grants, [&](const Grant& grant) {
    // Both names must stand in the same grant: with main granted dialog_open and about granted
    // app_version, main may not call app_version.
    return std::ranges::find(grant.windows, label) != grant.windows.end() &&
           std::ranges::find(grant.allow, function) != grant.allow.end();
  });
}

Result<Config> parse_config(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // fails the next check.
  const json root = json::parse(text, nullptr, false);
  if (!root.is_object()) return fail("the shell configuration is not a JSON object");
  Config config;
  DW_ASSIGN_OR_RETURN(auto name, read<std::string>(root, "productName"));
  DW_ASSIGN_OR_RETURN(auto version, read<std::string>(root, "version"));
  DW_ASSIGN_OR_RETURN(auto identifier, read<std::string>(root, "identifier"));
  config.product_name = name;
  config.version = version;
  config.identifier = identifier;
  // A missing or non-object "build" leaves dev_url empty, but a devUrl of the wrong type, such as
  // 5, fails the parse.
  if (auto build = root.find("build"); build != root.end() && build->is_object()) {
    DW_ASSIGN_OR_RETURN(auto dev_url, read<std::string>(*build, "devUrl", std::string()));
    config.dev_url = dev_url;
  }
  auto app = root.find("app");
  // contains() must come before the lookup: [] on a const object requires the key to exist.
  if (app == root.end() || !app->is_object() || !app->contains("windows") || !(*app)["windows"].is_array()) {
    return fail("the shell configuration lacks \"app\".\"windows\"");
  }
  for (const json& entry : (*app)["windows"]) {
    DW_ASSIGN_OR_RETURN(auto window, read_window(entry));
    config.windows.push_back(std::move(window));
  }
  // Without this key there are no grants and allows() refuses everything. A null here is not taken
  // as absent: it fails as not a list.
  if (auto grants = root.find("permissions"); grants != root.end()) {
    if (!grants->is_array()) return fail("the shell configuration's \"permissions\" is not a list");
    for (const json& entry : *grants) {
      if (!entry.is_object()) return fail("a permission of the shell configuration is not an object");
      DW_ASSIGN_OR_RETURN(auto windows, read<std::vector<std::string>>(entry, "windows"));
      DW_ASSIGN_OR_RETURN(auto allow, read<std::vector<std::string>>(entry, "allow"));
      config.grants.push_back({std::move(windows), std::move(allow)});
    }
  }
  return config;
}

}  // namespace dayweaver::shell
