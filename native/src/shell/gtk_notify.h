#pragma once
// System notifications through the desktop's notification daemon. Internal to the shell module.
//
// Threads: main thread only.

#include <string>
#include <string_view>

namespace dayweaver::shell {

// The body as the daemon is sent it. A daemon that renders markup in bodies (it says so with the
// "body-markup" capability) would read a task's "<a href=...>" or "&" as markup: for such a
// daemon the text is escaped, so that it shows exactly what was written.
std::string notification_body(std::string_view body, bool daemon_renders_markup);

// Shows one notification; failures are ignored (no daemon, a daemon that refuses it). The title
// goes as it is: daemons take it as plain text and escape it themselves.
void show_notification(const std::string& title, const std::string& body);

}  // namespace dayweaver::shell
