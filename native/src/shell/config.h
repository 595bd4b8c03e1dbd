#pragma once
// The shell's reading of the build-time configuration. Internal to the shell module.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace dayweaver::shell {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string url;  // the page inside the embedded front end: "index.html"
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
};

struct Grant {
  std::vector<std::string> windows;  // window labels
  std::vector<std::string> allow;    // shell function names
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string dev_url;
  std::vector<WindowConfig> windows;
  std::vector<Grant> grants;

  // Whether the page in window `label` may call the shell function `function`: only what a
  // grant names for that window, nothing by default.
  bool allows(std::string_view label, std::string_view function) const;
};

// Reads the configuration; fails with a text naming what is missing or of the wrong type.
Result<Config> parse_config(std::string_view text);

}  // namespace dayweaver::shell
