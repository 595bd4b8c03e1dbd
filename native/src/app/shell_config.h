#pragma once
// The desktop shell's configuration, fixed when the program was built.

#include <string_view>

namespace dayweaver::app {

// The JSON text of the configuration: identity, the window, the page's permissions and, when the
// build has an update key, the "updater" entry under "plugins".
std::string_view shell_config();

// Whether the configuration has the "updater" entry; decides both `updates_enabled` and whether
// the updater is registered at startup.
bool updates_enabled(std::string_view config);

}  // namespace dayweaver::app
