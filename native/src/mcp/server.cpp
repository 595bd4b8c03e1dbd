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
#include "routines/routines.h"
#include "support/clock.h"
#include "support/files.h"
#include "support/text.h"
#include "sync/sync.h"

namespace dayweaver::mcp {
using namespace detail;

namespace {

// Answered when the client names no version. A client that names one gets it back when the
// server speaks it, else the newest the server speaks, so that it can decide to go on or not.
constexpr const char* kDefaultProtocolVersion = "2025-06-18";
constexpr std::string_view kKnownProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
constexpr std::string_view kNewestProtocolVersion = "2025-11-25";

// What every client is told at the start; the words are the plan's own lists.
const std::string& instructions() {
  static const std::string text =
      std::string("Dayweaver is the user's day planner. Read the plan with list_tasks before changing it. ") +
      "Buckets: " + list_of_words(plan::kBuckets, ", ") + ". Statuses: " + list_of_words(plan::kStatuses, ", ") +
      ". Priorities: " + list_of_words(plan::kPriorities, ", ") + ". Dates are the user's local time.";
  return text;
}

// The output pipe's size asked for: the usual largest an unprivileged process may set.
constexpr int kReplyPipeBytes = 1 << 20;

// A longer line is answered with a parse error without being kept, so that one request never
// holds more than a few times this much memory.
constexpr size_t kMaxLineBytes = 4 << 20;

constexpr int64_t kParseError = -32700;
constexpr int64_t kUnknownMethod = -32601;

// Keeps the text of a top-level "id" that the reader holds as a double, to echo it as written.
class LineParser final : public BoundedJsonParser<json> {
 public:
  using BoundedJsonParser::BoundedJsonParser;

  bool key(std::string& name) override {
    if (depth() == 1) {
      at_id_ = name == "id";
      if (at_id_) id_text_.reset();  // of repeated members, the last counts
    }
    return BoundedJsonParser::key(name);
  }

  // A number written with a fraction or an exponent, or too large for 64 bits, becomes a
  // double: an id such as 12345678901234567890123 is kept as it was written.
  bool number_float(double value, const std::string& written) override {
    if (depth() == 1 && at_id_) id_text_ = written;
    return BoundedJsonParser::number_float(value, written);
  }

  std::optional<std::string>& id_text() { return id_text_; }

 private:
  bool at_id_ = false;
  std::optional<std::string> id_text_;
};

// The JSON library's destructor takes a deep value apart through a vector it allocates, which the
// exception check sees as a throw out of this struct's implicit destructor.
struct Message {  // NOLINT(bugprone-exception-escape)
  json value;
  std::optional<std::string> id_text;  // see LineParser::id_text
};

Result<Message> parse_line(std::string_view line) {
  Message message;
  LineParser parser(message.value);
  DW_TRY(LineParser::run(line, parser));
  message.id_text = std::move(parser.id_text());
  return message;
}

json protocol_version(const json& params) {
  if (!params.is_object()) return kDefaultProtocolVersion;
  auto it = params.find("protocolVersion");
  if (it == params.end() || !it->is_string()) return kDefaultProtocolVersion;
  const std::string& asked = it->get_ref<const std::string&>();
  for (std::string_view known : kKnownProtocolVersions) {
    if (asked == known) return asked;
  }
  return kNewestProtocolVersion;
}

json initialize_result(const json& params) {
  return json{{"protocolVersion", protocol_version(params)},
              {"capabilities", {{"tools", json::object()}}},
              {"serverInfo", {{"name", "dayweaver"}, {"title", "Dayweaver"}, {"version", DAYWEAVER_VERSION}}},
              {"instructions", instructions()}};
}

// The reply to a tools/call. A successful result is shown twice, as indented text and as
// structured content; with a long task list that is most of the reply, so both are made from
// the tool's own text instead of from a value. Members go in byte order of their keys, as in
// every object the server writes.
void write_tool_call(std::string& out, sql::Connection& db, const Client& client, std::string_view id,
                     const json& params) {
  std::string name;
  json arguments = json::object();
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
    if (auto it = params.find("arguments"); it != params.end()) arguments = *it;
  }
  Result<std::string> outcome = [&]() -> Result<std::string> {
    // A tool that throws is a bug; the client still gets an answer and the server goes on.
    try {
      return call_tool(db, name, arguments, client.origin);
    } catch (const std::exception& e) {
      return fail(std::string("Internal error: ") + e.what());
    }
  }();
  out += "{\"id\":";
  out += id;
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
void write_out(std::string_view bytes) { (void)files::write_all(STDOUT_FILENO, bytes); }

void answer_too_long() {
  std::string out;
  append_json(out, error_reply(nullptr, kParseError,
                               "Parse error: the line is longer than " + std::to_string(kMaxLineBytes) + " bytes"));
  out += '\n';
  write_out(out);
}

// Handles one line. A line that is not UTF-8 is not JSON either: the reader answers it with a
// parse error like any other unreadable line, and serving goes on.
void serve_line(sql::Connection& db, Client& client, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxLineBytes) return answer_too_long();
  if (text::trim(line).empty()) return;
  // One buffer for every reply: large answers do not map and fault in fresh memory each time.
  static std::string out;
  out.clear();
  try {
    if (!handle_message(db, client, line, out)) return;
  } catch (const std::exception&) {
    // A bug while writing a reply: the request goes unanswered, serving goes on.
    return;
  }
  out += '\n';
  write_out(out);
}

// Reads standard input in large chunks and hands out whole lines; a final line without a line
// feed counts too. Several lines in one read and a line split over many reads are the same.
// A line past kMaxLineBytes is dropped as it arrives and answered once its end is read.
void serve_lines(sql::Connection& db) {
  Client client;
  std::string pending;
  size_t scanned = 0;     // bytes of `pending` known to hold no line feed
  bool skipping = false;  // inside a line past the cap
  char chunk[64 * 1024];
  for (;;) {
    Result<size_t> n = files::read_some(STDIN_FILENO, chunk, sizeof chunk);
    if (!n || *n == 0) break;
    std::string_view data(chunk, *n);
    if (skipping) {
      size_t end = data.find('\n');
      if (end == std::string_view::npos) continue;
      skipping = false;
      answer_too_long();
      data.remove_prefix(end + 1);
    }
    pending.append(data);
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', scanned)) != std::string::npos; scanned = start) {
      std::string_view line(pending.data() + start, end - start);
      start = end + 1;
      serve_line(db, client, line);
    }
    // What the calls changed goes to the sync folder, and other computers' changes come in.
    if (start > 0) (void)sync::look(db, sync::now_ms());
    pending.erase(0, start);
    scanned = pending.size();
    if (pending.size() > kMaxLineBytes) {
      skipping = true;
      pending.clear();
      pending.shrink_to_fit();
      scanned = 0;
    }
  }
  if (skipping) {
    answer_too_long();
  } else if (!pending.empty()) {
    serve_line(db, client, pending);
  }
}

}  // namespace

bool handle_message(sql::Connection& db, Client& client, std::string_view line, std::string& out) {
  auto message = parse_line(line);
  if (!message) {
    append_json(out, error_reply(nullptr, kParseError, "Parse error: " + message.error()));
    return true;
  }
  json& value = message->value;
  if (!value.is_object()) return false;
  auto id = value.find("id");
  if (id == value.end()) return false;
  // The id goes back as the client wrote it: a large integer read as a double would come back
  // rounded, and the client could not match the reply.
  std::string id_text = std::move(message->id_text).value_or(std::string());
  if (id_text.empty()) append_json(id_text, *id);

  std::string_view method;
  if (auto it = value.find("method"); it != value.end() && it->is_string()) {
    method = it->get_ref<const std::string&>();
  }
  json params;
  if (auto it = value.find("params"); it != value.end()) params = std::move(*it);

  json result;
  if (method == "ping") {
    result = json::object();
  } else if (method == "initialize") {
    result = initialize_result(params);
    if (params.is_object() && params.contains("clientInfo") && params["clientInfo"].is_object()) {
      const json& info = params["clientInfo"];
      if (auto name = info.find("name"); name != info.end() && name->is_string()) {
        client.origin = plan::from_mcp_client(name->get<std::string>());
      }
    }
  } else if (method == "tools/list") {
    result = json{{"tools", tool_definitions()}};
  } else if (method == "tools/call") {
    write_tool_call(out, db, client, id_text, params);
    return true;
  } else {
    // Members in byte order of their keys: "error", "id", "jsonrpc".
    out += "{\"error\":";
    append_json(out, json{{"code", kUnknownMethod}, {"message", "Unknown method " + std::string(method)}});
    out += ",\"id\":";
    out += id_text;
    out += ",\"jsonrpc\":\"2.0\"}";
    return true;
  }
  out += "{\"id\":";
  out += id_text;
  out += ",\"jsonrpc\":\"2.0\",\"result\":";
  append_json(out, result);
  out += '}';
  return true;
}

void serve() {
  // A client that closes its end early must not kill the server with SIGPIPE: the reply is
  // lost and the next read sees the end of input. A write past the file-size limit must fail
  // as a full disk does, with an error the client is answered, instead of killing the server.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  auto path = plan::default_database_path();
  if (!path) {
    std::fputs("Dayweaver MCP: could not find the app data folder.\n", stderr);
    std::exit(1);
  }
  std::error_code ignored;  // a real problem shows when the database is opened
  std::filesystem::create_directories(path->parent_path(), ignored);

  auto db = plan::open_plan(path->string(), {routines::initialize, sync::initialize});
  if (!db) {
    std::fprintf(stderr, "Dayweaver MCP: could not open %s: %s\n", path->c_str(), db.error().c_str());
    std::exit(1);
  }
  (void)plan::upkeep_at_start(*db, now_ts());  // as the app does; a failure keeps no tool from working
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
