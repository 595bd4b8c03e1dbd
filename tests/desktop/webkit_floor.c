/* The floor under the desktop start: a bare GTK 3 window with a WebKitGTK view (drawn in software,
 * as the app's is) loading a one-line page, with none of the app's code. With
 * DAYWEAVER_TRACE_STARTUP set it prints the app's start milestones on standard error, measured
 * the same way ("startup <ms since the process started> <milestone>"): main, window-shown,
 * native-frame, web-process-ready, page-first-paint. It runs until it is ended. bench.py builds it
 * and starts it beside the app. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static const char *page = "<!doctype html><title>floor</title><p>Hello</p>";

/* The same first-frame report as the app's shell script: the frame after the first one rendered
 * once the document has been parsed. */
static const char *paint_script =
    "const parsed = () => { if (document.readyState === 'loading') return;"
    "  document.removeEventListener('readystatechange', parsed);"
    "  requestAnimationFrame(() => requestAnimationFrame(() =>"
    "    window.webkit.messageHandlers.startup.postMessage(String(performance.timeOrigin + performance.now())))); };"
    "document.addEventListener('readystatechange', parsed);";

static int tracing;
static double started_boot_ms;

static double clock_ms(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void read_start(void) {
  char text[1024] = {0};
  FILE *stat = fopen("/proc/self/stat", "r");
  if (!stat) return;
  size_t n = fread(text, 1, sizeof text - 1, stat);
  fclose(stat);
  text[n] = 0;
  char *rest = strrchr(text, ')');
  if (!rest) return;
  /* Field 22 (start time); `rest` is just before field 3. */
  for (int field = 2; field < 22 && rest; ++field) rest = strchr(rest + 1, ' ');
  if (rest) started_boot_ms = strtod(rest + 1, NULL) * 1e3 / sysconf(_SC_CLK_TCK);
}

static void mark_at(const char *milestone, double age_ms) {
  if (tracing) fprintf(stderr, "startup %ld %s\n", (long)(age_ms + 0.5), milestone);
}

static void mark(const char *milestone) { mark_at(milestone, clock_ms(CLOCK_BOOTTIME) - started_boot_ms); }

static void painted(WebKitUserContentManager *manager, WebKitJavascriptResult *result, gpointer data) {
  (void)manager, (void)data;
  char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  double epoch = strtod(text, NULL);
  g_free(text);
  double age_now = clock_ms(CLOCK_BOOTTIME) - started_boot_ms;
  mark_at("page-first-paint", epoch - (clock_ms(CLOCK_REALTIME) - age_now));
}

static gboolean shown(GtkWidget *widget, GdkEvent *event, gpointer data) {
  (void)widget, (void)event, (void)data;
  mark("window-shown");
  return FALSE;
}

static gboolean drawn(GtkWidget *widget, cairo_t *cr, gpointer data) {
  (void)cr, (void)data;
  mark("native-frame");
  g_signal_handlers_disconnect_by_func(widget, G_CALLBACK(drawn), data);
  return FALSE;
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  if (event == WEBKIT_LOAD_COMMITTED) mark("web-process-ready");
}

static void activate(GtkApplication *app, gpointer data) {
  (void)data;
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  WebKitUserScript *script = webkit_user_script_new(paint_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::startup", G_CALLBACK(painted), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "startup");
  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget *view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings", settings, NULL));
  g_object_unref(settings);
  g_object_unref(content);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  GtkWidget *window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  g_signal_connect(window, "map-event", G_CALLBACK(shown), NULL);
  g_signal_connect_after(window, "draw", G_CALLBACK(drawn), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
}

int main(void) {
  const char *trace = getenv("DAYWEAVER_TRACE_STARTUP");
  tracing = trace && *trace && strcmp(trace, "0") != 0;
  read_start();
  mark("main");
  GtkApplication *app = gtk_application_new("com.harrowly.dayweaver.floor", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  int status = g_application_run(G_APPLICATION(app), 0, NULL);
  g_object_unref(app);
  return status;
}
