#include "shell/gtk_boot_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "shell/gobject.h"
#include "support/files.h"

namespace dayweaver::shell {
namespace {

struct ThemeColours {
  std::string_view theme;
  LookColours light;
  LookColours dark;
};

// The page's --dwv-bg, --dwv-text and --dwv-accent of each theme (web/src/styles/tokens.css),
// converted from OKLCH to sRGB. A change of those tokens is made here too.
constexpr std::array<ThemeColours, 4> kThemes{{
    {"cobalt", {"#f8fafe", "#191d24", "#2d64d1", false}, {"#0c0f16", "#eceff3", "#6c9ffe", true}},
    {"lagoon", {"#f7fbfa", "#171f1d", "#007e6c", false}, {"#0a110f", "#eaf0ee", "#45b7a1", true}},
    {"iris", {"#faf9fe", "#1d1c23", "#7150c8", false}, {"#0f0e15", "#eeeef3", "#a58cfb", true}},
    {"amber", {"#fef9f4", "#231b13", "#975d04", false}, {"#150e06", "#f3ede7", "#d8901c", true}},
}};
constexpr std::array<std::string_view, 3> kModes{"light", "dark", "system"};

const ThemeColours* find_theme(std::string_view theme) {
  auto found = std::find_if(kThemes.begin(), kThemes.end(), [&](const ThemeColours& t) { return t.theme == theme; });
  return found == kThemes.end() ? nullptr : &*found;
}

bool is_mode(std::string_view mode) { return std::find(kModes.begin(), kModes.end(), mode) != kModes.end(); }

// The text at `key`, or "" when it is missing or not a text.
std::string text_at(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// GTK's own dark preference: the setting, or a theme named as a dark variant.
bool system_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean dark = FALSE;
  gchar* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &raw_name, nullptr);
  GText name(raw_name);
  return dark || (name && (g_str_has_suffix(name.get(), "-dark") || g_str_has_suffix(name.get(), ":dark")));
}

// The page's spinner, drawn with cairo rather than GTK's (whose themed icon is an SVG, and
// reading it maps the SVG library, about 6 MB, into the window's process for the boot screen
// alone): a 20 px ring, 2 px wide, in the accent at a quarter strength, its top quarter in the
// full accent, turning once every 0.7 s.
constexpr int kSpinnerSize = 20;
constexpr double kSpinnerLine = 2;
constexpr double kSpinnerTurnUs = 700'000;

gboolean draw_spinner(GtkWidget* spinner, cairo_t* cr, gpointer accent_colour) {
  const auto* accent = static_cast<const GdkRGBA*>(accent_colour);
  const double centre_x = gtk_widget_get_allocated_width(spinner) / 2.0;
  const double centre_y = gtk_widget_get_allocated_height(spinner) / 2.0;
  const double radius = (kSpinnerSize - kSpinnerLine) / 2;
  double turned = 0;
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(spinner)) {
    turned = std::fmod(static_cast<double>(gdk_frame_clock_get_frame_time(clock)), kSpinnerTurnUs) / kSpinnerTurnUs;
  }
  cairo_set_line_width(cr, kSpinnerLine);
  cairo_set_source_rgba(cr, accent->red, accent->green, accent->blue, accent->alpha * 0.25);
  cairo_arc(cr, centre_x, centre_y, radius, 0, 2 * G_PI);
  cairo_stroke(cr);
  // The top quarter lies between the upper diagonals, as a round element's top border does.
  const double start = -0.75 * G_PI + turned * 2 * G_PI;
  cairo_set_source_rgba(cr, accent->red, accent->green, accent->blue, accent->alpha);
  cairo_arc(cr, centre_x, centre_y, radius, start, start + G_PI / 2);
  cairo_stroke(cr);
  return TRUE;
}

GtkWidget* make_spinner(const char* accent_text) {
  GtkWidget* spinner = gtk_drawing_area_new();
  gtk_widget_set_size_request(spinner, kSpinnerSize, kSpinnerSize);
  gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
  AtkObject* accessible = gtk_widget_get_accessible(spinner);
  atk_object_set_role(accessible, ATK_ROLE_ANIMATION);
  atk_object_set_name(accessible, "Opening Dayweaver");
  auto* accent = g_new0(GdkRGBA, 1);
  gdk_rgba_parse(accent, accent_text);
  g_signal_connect_data(
      spinner, "draw", G_CALLBACK(draw_spinner), accent, +[](gpointer colour, GClosure*) { g_free(colour); },
      GConnectFlags{});
  // Without animations (the desktop's setting) the spinner stands still, as GTK's own does.
  gboolean animations = TRUE;
  g_object_get(gtk_widget_get_settings(spinner), "gtk-enable-animations", &animations, nullptr);
  if (animations) {
    gtk_widget_add_tick_callback(
        spinner,
        +[](GtkWidget* turning, GdkFrameClock*, gpointer) -> gboolean {
          gtk_widget_queue_draw(turning);
          return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr);
  }
  return spinner;
}

}  // namespace

std::filesystem::path look_file(const std::string& identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier / "look.json";
}

Look read_look(const std::filesystem::path& file) {
  Look look;
  gchar* raw = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(file.c_str(), &raw, &size, nullptr)) return look;
  GText text(raw);
  json stored = json::parse(std::string_view(text.get(), size), nullptr, false);
  if (!stored.is_object()) return look;
  std::string theme = text_at(stored, "theme");
  std::string mode = text_at(stored, "mode");
  if (find_theme(theme)) look.theme = theme;
  if (is_mode(mode)) look.mode = mode;
  return look;
}

Status store_look(const std::filesystem::path& file, const json& args) {
  if (!args.is_object()) return fail("The look must be an object with a theme and a mode.");
  Look look{text_at(args, "theme"), text_at(args, "mode")};
  if (!find_theme(look.theme)) return fail("Unknown theme \"" + look.theme + "\".");
  if (!is_mode(look.mode)) return fail("Unknown mode \"" + look.mode + "\".");
  const std::string text = json{{"theme", look.theme}, {"mode", look.mode}}.dump();
  gchar* raw = nullptr;
  gsize size = 0;
  if (g_file_get_contents(file.c_str(), &raw, &size, nullptr)) {
    GText stored(raw);
    if (std::string_view(stored.get(), size) == text) return {};  // the page tells it at every start
  }
  g_mkdir_with_parents(file.parent_path().c_str(), 0777);
  if (Status kept = files::replace_file(file, text); !kept) return fail("The look could not be kept: " + kept.error());
  return {};
}

LookColours colours_of(const Look& look) {
  const ThemeColours* theme = find_theme(look.theme);
  if (!theme) theme = find_theme(Look{}.theme);
  const bool dark = look.mode == "dark" || (look.mode == "system" && system_prefers_dark());
  return dark ? theme->dark : theme->light;
}

GtkWidget* make_boot_screen(GtkWindow* window, const LookColours& colours) {
  const std::string css =
      std::string("window.dwv-window, .dwv-boot { background-color: ") + colours.background + "; }\n";
  GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style.get(), css.c_str(), -1, nullptr);
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(style.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), "dwv-window");

  GtkWidget* screen = gtk_event_box_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(screen), "dwv-boot");
  gtk_container_add(GTK_CONTAINER(screen), make_spinner(colours.accent));
  gtk_widget_show_all(screen);
  return screen;
}

}  // namespace dayweaver::shell
