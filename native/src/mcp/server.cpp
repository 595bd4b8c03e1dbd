// The process-level loop and the JSON-RPC dispatcher of the MCP mode.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "mcp/mcp.h"
#include "mcp/tools.h"
#include "mcp/wire.h"
#include "plan/plan.h"
#include "support/paths.h"
#include "support/text.h"

namespace dayweaver::mcp {
using namespace detail;

namespace {

constexpr const char* kDefaultProtocolVersion = "2025-06-18";
constexpr const char* kInstructions =
    "Dayweaver is the user's day planner. Read the plan with list_tasks before changing it. "
    "Buckets: today, this_week, next_week, backlog. Statuses: todo, in_progress, waiting, done. "
    "Priorities: low, normal, high, urgent. Dates are the user's local time.";

// The output pipe's size asked for: the usual largest an unprivileged process may set.
constexpr int kReplyPipeBytes = 1 << 20;

constexpr int64_t kParseError = -32700;
constexpr int64_t kUnknownMethod = -32601;

// Deeper nesting is refused as a parse error: writing a value back (an echoed id) recurses
// once per level, and a line of a million brackets must not overflow the stack.
constexpr int kMaxDepth = 128;

// Builds the value like the library's own DOM parser, but keeps the reader's description of a
// fault instead of throwing it, and stops at kMaxDepth.
class LineParser : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit LineParser(json& root) : json_sax_dom_parser(root, false) {}

  bool start_object(std::size_t size) { return deeper() && json_sax_dom_parser::start_object(size); }
  bool start_array(std::size_t size) { return deeper() && json_sax_dom_parser::start_array(size); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& fault) {
    error_ = reader_text(fault.what());
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool deeper() {
    if (++depth_ <= kMaxDepth) return true;
    error_ = "nesting deeper than " + std::to_string(kMaxDepth) + " arrays or objects";
    return false;
  }

  // The library prefixes its texts with an internal tag ("[json.exception.parse_error.101] ").
  static std::string reader_text(std::string_view what) {
    if (what.starts_with('[')) {
      if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
  }

  int depth_ = 0;
  std::string error_;
};

Result<json> parse_line(std::string_view line) {
  json value;
  LineParser parser(value);
  if (!json::sax_parse(line, &parser, json::input_format_t::json, true)) return fail(parser.error());
  return value;
}

json initialize_result(const json& params) {
  json version = kDefaultProtocolVersion;
  if (params.is_object()) {
    if (auto it = params.find("protocolVersion"); it != params.end() && it->is_string()) version = *it;
  }
  return json{{"protocolVersion", std::move(version)},
              {"capabilities", {{"tools", json::object()}}},
              {"serverInfo", {{"name", "dayweaver"}, {"title", "Dayweaver"}, {"version", "0.2.0"}}},
              {"instructions", kInstructions}};
}

// The reply to a tools/call. A successful result is shown twice, as indented text and as
// structured content; with a long task list that is most of the reply, so both are made from
// the tool's own text instead of from a value. Members go in byte order of their keys, as in
// every object the server writes.
void write_tool_call(std::string& out, sql::Connection& db, const json& id, const json& params) {
  std::string name;
  json arguments = json::object();
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
    if (auto it = params.find("arguments"); it != params.end()) arguments = *it;
  }
  Result<std::string> outcome = [&]() -> Result<std::string> {
    // A tool that throws is a bug; the client still gets an answer and the server goes on.
    try {
      return call_tool(db, name, arguments);
    } catch (const std::exception& e) {
      return fail(std::string("Internal error: ") + e.what());
    }
  }();
  out += "{\"id\":";
  append_json(out, id);
  out += ",\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":";
  if (!outcome) {
    append_json_string(out, outcome.error());
    out += ",\"type\":\"text\"}],\"isError\":true}}";
    return;
  }
  append_indented_string(out, *outcome);
  out += ",\"type\":\"text\"}],\"structuredContent\":";
  out += *outcome;
  out += "}}";
}

// ---- Standard streams ----

// Writes all of `bytes` to standard output; a failure loses the reply and nothing else.
void write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Handles one line; answers false when serving must stop (the line is not UTF-8).
bool serve_line(sql::Connection& db, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!text::is_valid_utf8(line)) return false;
  if (text::trim(line).empty()) return true;
  // One buffer for every reply: large answers do not map and fault in fresh memory each time.
  static std::string out;
  out.clear();
  try {
    if (!handle_message(db, line, out)) return true;
  } catch (const std::exception&) {
    // A bug while writing a reply: the request goes unanswered, serving goes on.
    return true;
  }
  out += '\n';
  write_out(out);
  return true;
}

// Reads standard input in large chunks and hands out whole lines; a final line without a line
// feed counts too. Several lines in one read and a line split over many reads are the same.
void serve_lines(sql::Connection& db) {
  std::string pending;
  size_t scanned = 0;  // bytes of `pending` known to hold no line feed
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', scanned)) != std::string::npos; scanned = start) {
      std::string_view line(pending.data() + start, end - start);
      start = end + 1;
      if (!serve_line(db, line)) return;
    }
    pending.erase(0, start);
    scanned = pending.size();
  }
  if (!pending.empty()) serve_line(db, pending);
}

}  // namespace

bool handle_message(sql::Connection& db, std::string_view line, std::string& out) {
  auto message = parse_line(line);
  if (!message) {
    append_json(out, error_reply(nullptr, kParseError, "Parse error: " + message.error()));
    return true;
  }
  if (!message->is_object()) return false;
  auto id = message->find("id");
  if (id == message->end()) return false;

  std::string_view method;
  if (auto it = message->find("method"); it != message->end() && it->is_string()) {
    method = it->get_ref<const std::string&>();
  }
  json params;
  if (auto it = message->find("params"); it != message->end()) params = std::move(*it);

  json result;
  if (method == "ping") {
    result = json::object();
  } else if (method == "initialize") {
    result = initialize_result(params);
  } else if (method == "tools/list") {
    result = json{{"tools", tool_definitions()}};
  } else if (method == "tools/call") {
    write_tool_call(out, db, *id, params);
    return true;
  } else {
    append_json(out, error_reply(std::move(*id), kUnknownMethod, "Unknown method " + std::string(method)));
    return true;
  }
  append_json(out, json{{"jsonrpc", "2.0"}, {"id", std::move(*id)}, {"result", std::move(result)}});
  return true;
}

std::optional<std::filesystem::path> default_db_path() {
  auto folder = app_data_folder();
  if (!folder) return std::nullopt;
  return *folder / plan::kDatabaseFileName;
}

void serve() {
  auto path = default_db_path();
  if (!path) {
    std::fputs("Dayweaver MCP: could not find the app data folder.\n", stderr);
    std::exit(1);
  }
  std::error_code ignored;  // a real problem shows when the database is opened
  std::filesystem::create_directories(path->parent_path(), ignored);

  auto db = plan::open_plan(path->string());
  if (!db) {
    std::fprintf(stderr, "Dayweaver MCP: could not open %s: %s\n", path->c_str(), db.error().c_str());
    std::exit(1);
  }
  // A client that closes its end early must not kill the server with SIGPIPE: the reply is
  // lost and the next read sees the end of input.
  std::signal(SIGPIPE, SIG_IGN);
#ifdef F_SETPIPE_SZ
  // A reply runs to hundreds of kilobytes (list_tasks over a long plan). Through a pipe of the
  // default 64 KiB the server would hand it over piece by piece, waiting for the client to
  // read each; with room for the whole reply it is written at once. A pipe the client made
  // larger stays as it is, and other outputs (a file, a socket) have no pipe size at all.
  if (fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < kReplyPipeBytes) (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kReplyPipeBytes);
#endif
  serve_lines(*db);
}

}  // namespace dayweaver::mcp
