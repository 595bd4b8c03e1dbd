/*
 * Sends desktop notifications through libnotify, asking the daemon before each one whether it
 * renders markup, so that the body is escaped only for a daemon that would interpret it.
 */
#include "shell/gtk_notify.h"

#include <libnotify/notify.h>

#include <cstring>

#include "shell/gobject.h"

namespace dayweaver::shell {
namespace {

bool daemon_renders_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next) {
    if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

std::string notification_body(std::string_view body, bool daemon_renders_markup) {
  if (!daemon_renders_markup) return std::string(body);
  // The length is passed because a string_view need not end in a null. With markup on, "a & b" is
  // sent as "a &amp; b".
  GText escaped(g_markup_escape_text(body.data(), static_cast<gssize>(body.size())));
  return escaped.get();
}

void show_notification(const std::string& title, const std::string& body) {
  const std::string shown = notification_body(body, daemon_renders_markup());
  GObjectPtr<NotifyNotification> notification(notify_notification_new(title.c_str(), shown.c_str(), nullptr));
  notify_notification_show(notification.get(), nullptr);  // failures are ignored by design
}

}  // namespace dayweaver::shell
