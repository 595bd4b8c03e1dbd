// Finding the sections of a data file in its text, so that the run can parse one element at a
// time instead of the whole file at once (a tree of the file takes about five times its size).
#include "legacy/run.h"

namespace dayweaver::legacy::detail {
namespace {

// A cursor over text already known to be valid JSON: no step needs to check for errors.
struct Cursor {
  std::string_view s;
  size_t i = 0;

  bool at(char c) const { return i < s.size() && s[i] == c; }
  void blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  void skip_string() {
    for (++i; s[i] != '"'; ++i) {
      if (s[i] == '\\') ++i;
    }
    ++i;
  }
  // Moves past one value and answers its text.
  std::string_view value() {
    const size_t start = i;
    if (at('"')) {
      skip_string();
    } else if (at('{') || at('[')) {
      size_t depth = 0;
      do {
        if (at('"')) {
          skip_string();
          continue;
        }
        if (at('{') || at('[')) ++depth;
        if (at('}') || at(']')) --depth;
        ++i;
      } while (depth > 0);
    } else {
      while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' && s[i] != '\n' &&
             s[i] != '\r') {
        ++i;
      }
    }
    return s.substr(start, i - start);
  }
  // Calls `member(key, value text)` for each member of the object that starts here.
  template <class F>
  void members(F&& member) {
    ++i;  // '{'
    blanks();
    while (!at('}')) {
      // Keys may be written with escapes; decoded as the reader would.
      const std::string key = json::parse(value()).get<std::string>();
      blanks();
      ++i;  // ':'
      blanks();
      member(key, value());
      blanks();
      if (at(',')) ++i;
      blanks();
    }
    ++i;
  }
};

// The element texts of `text` when it is an array; nothing otherwise.
std::vector<std::string_view> elements_of(std::string_view text) {
  std::vector<std::string_view> elements;
  Cursor c{text};
  if (!c.at('[')) return elements;
  ++c.i;
  c.blanks();
  while (!c.at(']')) {
    elements.push_back(c.value());
    c.blanks();
    if (c.at(',')) ++c.i;
    c.blanks();
  }
  return elements;
}

}  // namespace

Layout layout_of(std::string_view text) {
  Layout layout;
  Cursor c{text};
  if (text.starts_with("\xEF\xBB\xBF")) c.i = 3;  // the reader passes over a byte order mark too
  c.blanks();
  if (!c.at('{')) return layout;
  std::string_view tasks, files, events, dumps, settings;
  c.members([&](const std::string& key, std::string_view value) {
    if (key == "tasks") tasks = value;
    if (key == "files") files = value;
    if (key == "events") events = value;
    if (key == "dumps") dumps = value;
    if (key == "settings") settings = value;
  });
  layout.tasks = elements_of(tasks);
  layout.files = elements_of(files);
  layout.events = elements_of(events);
  layout.dumps = elements_of(dumps);
  Cursor inner{settings};
  if (inner.at('{')) {
    std::string_view routines;
    inner.members([&](const std::string& key, std::string_view value) {
      if (key == "routines") routines = value;
    });
    layout.routines = elements_of(routines);
  }
  return layout;
}

}  // namespace dayweaver::legacy::detail
