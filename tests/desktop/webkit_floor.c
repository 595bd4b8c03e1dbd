/* The floor under the desktop launch figure: a bare GTK 3 window with a WebKitGTK view (drawn in
 * software, as the app's is) loading a one-line page, with none of the app's code. The page's
 * script posts the system-clock time at which it ran; the program prints it and quits. bench.py
 * builds it and times it from the process's start, as it times the app. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static const char *page =
    "<!doctype html><title>floor</title><p>Hello</p>"
    "<script>window.webkit.messageHandlers.ran.postMessage(String(performance.timeOrigin + performance.now()));</script>";

static void ran(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer app) {
  (void)manager;
  char *when = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", when);
  fflush(stdout);
  g_free(when);
  g_application_quit(G_APPLICATION(app));
}

static void activate(GtkApplication *app, gpointer data) {
  (void)data;
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ran", G_CALLBACK(ran), app);
  webkit_user_content_manager_register_script_message_handler(content, "ran");
  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings", settings, NULL));
  g_object_unref(settings);
  g_object_unref(content);
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
}

int main(void) {
  GtkApplication *app = gtk_application_new("com.harrowly.dayweaver.floor", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), 0, NULL);
  g_object_unref(app);
  return status;
}
