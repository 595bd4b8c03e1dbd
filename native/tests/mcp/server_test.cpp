/*
 * Feeds single lines to handle_message and checks what the server answers: as exact text where the
 * form of the reply matters, as parsed JSON elsewhere. A line without an id gets no reply and is
 * not carried out, an unreadable line is answered with a null id, and a failing tool reports
 * inside a normal result instead of as a protocol error. Each helper call uses a new Client, so
 * what carries over between the lines of a test is its database. The last tests call the reply
 * writers directly and compare them with the JSON library.
 */
#include <gtest/gtest.h>

#include "mcp/mcp.h"
#include "mcp/tools.h"
#include "mcp/wire.h"
#include "testkit/testkit.h"

namespace dayweaver::mcp {
namespace {
using namespace detail;

using testkit::TestDb;

// The reply exactly as the server writes it, or "(none)".
std::string reply_line(sql::Connection& db, std::string_view line) {
  // handle_message fills out and returns whether a reply is due, so out is read only after the
  // call has returned true. No initialize is sent first, and the other methods answer without it.
  std::string out;
  Client client;
  return handle_message(db, client, line, out) ? out : "(none)";
}

// The reply read back as a value, or nothing when none is due.
std::optional<json> reply_value(sql::Connection& db, std::string_view line) {
  std::string out;
  Client client;
  if (!handle_message(db, client, line, out)) return std::nullopt;
  // Parsing also checks the reply: a line that is not valid JSON would throw here and fail the
  // test.
  return json::parse(out);
}

// Having an id member is what makes a line a request: a null id is answered, a missing one is not.
// The id comes back with its type and structure intact, a missing or non-string method is treated
// as an empty name, and method names are case-sensitive. Reply members stand in byte order, so
// "error" precedes "id" and "result" follows "jsonrpc".
TEST(Server, AnswersEachMethodWithTheExactLine) {
  TestDb t;
  struct Case {
    std::string line;
    std::string reply;
  } cases[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"ping"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":"abc","method":"ping","params":{"x":1}})", R"({"id":"abc","jsonrpc":"2.0","result":{}})"},
      {R"({"id":2.5,"method":"ping"})", R"({"id":2.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":{"deep":[1]},"method":"ping"})", R"({"id":{"deep":[1]},"jsonrpc":"2.0","result":{}})"},
      {R"({"id":1,"method":"resources/list"})",
       R"({"error":{"code":-32601,"message":"Unknown method resources/list"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":"probe-1","method":"server/discover"})",
       R"({"error":{"code":-32601,"message":"Unknown method server/discover"},"id":"probe-1","jsonrpc":"2.0"})"},
      {R"({"id":1})", R"({"error":{"code":-32601,"message":"Unknown method "},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":42})", R"({"error":{"code":-32601,"message":"Unknown method "},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"PING"})",
       R"({"error":{"code":-32601,"message":"Unknown method PING"},"id":1,"jsonrpc":"2.0"})"},
      // Notifications, batches and non-objects get no reply at all.
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "(none)"},
      {R"({"method":"ping"})", "(none)"},
      {R"([{"id":1,"method":"ping"}])", "(none)"},
      {R"("ping")", "(none)"},
      {"17", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_line(t.db, c.line), c.reply) << c.line;
}

// The id is null even for lines that visibly begin with one, since a line that fails to parse has
// no usable members. The number 1e999 is too large for a double, and the last line holds half of a
// surrogate pair.
TEST(Server, ParseErrorsAnswerIdNullWithTheReadersDescription) {
  TestDb t;
  for (std::string line : {"{", "{\"id\":1,}", "{\"id\":1} trailing", "nul", "{\"id\":1e999}", "\"\\ud800\""}) {
    auto reply = reply_value(t.db, line);
    ASSERT_TRUE(reply) << line;
    EXPECT_TRUE((*reply)["id"].is_null()) << line;
    EXPECT_EQ((*reply)["error"]["code"], -32700) << line;
    std::string message = (*reply)["error"]["message"];
    EXPECT_TRUE(message.starts_with("Parse error: ")) << message;
    // The JSON library begins its messages with a bracketed exception name, which clients should
    // not see; the position and the reason stay.
    EXPECT_EQ(message.find("[json.exception"), std::string::npos) << message;
  }
  auto brace = reply_value(t.db, "{");
  // The input ends right after its single brace, so the position reported is column 2.
  EXPECT_NE((*brace)["error"]["message"].get<std::string>().find("line 1, column 2"), std::string::npos);
}

// An id goes back as the client wrote it, also when the reader holds it as a double.
TEST(Server, IdsGoBackAsTheyCame) {
  TestDb t;
  const char* ids[] = {
      "12345678901234567890123", "-9223372036854775809", "18446744073709551615", "1e2", "2.50", "-0.0", "7"};
  for (const char* id : ids) {
    std::string text = id;
    // Success, protocol error and tool result are tested separately for each id, because all three
    // kinds of reply have to carry the original text.
    EXPECT_EQ(reply_line(t.db, R"({"id":)" + text + R"(,"method":"ping"})"),
              R"({"id":)" + text + R"(,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(reply_line(t.db, R"({"id":)" + text + R"(,"method":"nope"})"),
              R"({"error":{"code":-32601,"message":"Unknown method nope"},"id":)" + text + R"(,"jsonrpc":"2.0"})");
    EXPECT_TRUE(reply_line(t.db, R"({"id":)" + text + R"(,"method":"tools/call","params":{"name":"list_notes"}})")
                    .starts_with(R"({"id":)" + text + ","));
  }
  // Of repeated members the last counts; a number deeper down is not the id.
  EXPECT_EQ(reply_line(t.db, R"({"id":1.50,"params":{"id":3.0},"id":2.50,"method":"ping"})"),
            R"({"id":2.50,"jsonrpc":"2.0","result":{}})");
  // The second id replaces the first, so text remembered for the number 1.5 must be dropped when a
  // string id follows it.
  EXPECT_EQ(reply_line(t.db, R"({"id":1.5,"id":"s","method":"ping"})"), R"({"id":"s","jsonrpc":"2.0","result":{}})");
}

// Not UTF-8 means not JSON: answered like any unreadable line.
TEST(Server, ALineThatIsNotUtf8IsAParseError) {
  TestDb t;
  // The first line would be a good request with id 2 but for two bytes that cannot occur in UTF-8.
  // The invalid bytes spoil the whole line, so that id is not used.
  for (const std::string& line :
       {std::string("{\"id\":2,\"method\":\"ping\",\"x\":\"\xFF\xFE\"}"), std::string("\xC0{}")}) {
    auto reply = reply_value(t.db, line);
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["id"].is_null());
    EXPECT_EQ((*reply)["error"]["code"], -32700);
  }
}

TEST(Server, RefusesNestingThatWouldExhaustTheStack) {
  TestDb t;
  // With 200,000 levels, a reader that calls itself once per level could run out of stack. The
  // line has to be refused as a parse error before that happens.
  std::string deep = "{\"id\":" + std::string(200'000, '[') + std::string(200'000, ']') + ",\"method\":\"ping\"}";
  auto reply = reply_value(t.db, deep);
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["error"]["code"], -32700);
  EXPECT_TRUE((*reply)["id"].is_null());

  // The limit must leave room for reasonable input: 100 levels are accepted, and the nested id is
  // written back whole.
  std::string fine = "{\"id\":" + std::string(100, '[') + std::string(100, ']') + ",\"method\":\"ping\"}";
  EXPECT_EQ((*reply_value(t.db, fine))["id"].dump(), std::string(100, '[') + std::string(100, ']'));
}

// Two fallbacks are told apart here. A string that is not a known version, even an empty one, gets
// the newest, 2025-11-25. Where no string is given (a number, null, an array or an empty object)
// the answer is 2025-06-18.
TEST(Server, InitializeAnswersTheAskedVersionWhenKnownElseTheNewestAndWithoutOneItsOwn) {
  TestDb t;
  struct Case {
    std::string params;
    std::string version;
  } cases[] = {
      {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
      {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
      {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
      {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
      {R"({"protocolVersion":"2099-01-01"})", "2025-11-25"},
      {R"({"protocolVersion":"not a date"})", "2025-11-25"},
      {R"({"protocolVersion":""})", "2025-11-25"},
      {R"({"protocolVersion":20250618})", "2025-06-18"},
      {R"({})", "2025-06-18"},
      {R"(null)", "2025-06-18"},
      {R"(["2024-11-05"])", "2025-06-18"},
  };
  for (const auto& c : cases) {
    // The params text is spliced in unparsed, so rows can also send null or an array in place of
    // an object.
    auto reply = reply_value(t.db, R"({"id":1,"method":"initialize","params":)" + c.params + "}");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["protocolVersion"], c.version) << c.params;
  }
  auto bare = reply_value(t.db, R"({"id":0,"method":"initialize"})");
  const json& result = (*bare)["result"];
  EXPECT_EQ(result["capabilities"].dump(), R"({"tools":{}})");
  // The version is joined in from the build's DAYWEAVER_VERSION macro, so a new release does not
  // need a change here.
  EXPECT_EQ(result["serverInfo"].dump(),
            R"({"name":"dayweaver","title":"Dayweaver","version":")" DAYWEAVER_VERSION R"("})");
  EXPECT_TRUE(result["instructions"].get<std::string>().starts_with("Dayweaver is the user's day planner."));
}

// A value goes out twice: as structuredContent, and as indented JSON inside a text string. The
// text is therefore escaped twice: a quote in the note is \" in the inner JSON and \\\" on the
// line, and a backslash grows to four. Calls in this test share one database, so the notes they
// add build up.
TEST(Server, ToolCallsWrapValuesAndErrorsInTheirEnvelope) {
  TestDb t;
  EXPECT_EQ(
      reply_line(t.db, R"({"id":1,"method":"tools/call","params":{"name":"add_note","arguments":{"body":" milk "}}})"),
      R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"{\n  \"added\": \"milk\"\n}","type":"text"}],)"
      R"("structuredContent":{"added":"milk"}}})");
  EXPECT_EQ(
      reply_line(
          t.db, R"({"id":"x","method":"tools/call","params":{"name":"add_note","arguments":{"body":"say \"hi\"\\"}}})"),
      R"({"id":"x","jsonrpc":"2.0","result":{"content":[{"text":"{\n  \"added\": \"say \\\"hi\\\"\\\\\"\n}","type":"text"}],)"
      R"("structuredContent":{"added":"say \"hi\"\\"}}})");

  // An unknown tool is reported as a result marked isError, without structuredContent. The
  // protocol's own error object is kept for unknown methods and unreadable lines.
  EXPECT_EQ(
      reply_line(t.db, R"({"id":[2],"method":"tools/call","params":{"name":"delete_everything"}})"),
      R"({"id":[2],"jsonrpc":"2.0","result":{"content":[{"text":"Unknown tool delete_everything.","type":"text"}],)"
      R"("isError":true}})");

  // A missing or non-string name is the empty name; missing arguments are an empty object.
  auto nameless = reply_value(t.db, R"({"id":3,"method":"tools/call","params":{"name":5}})");
  EXPECT_EQ((*nameless)["result"]["content"][0]["text"], "Unknown tool .");
  auto no_params = reply_value(t.db, R"({"id":4,"method":"tools/call"})");
  EXPECT_EQ((*no_params)["result"]["isError"], true);
  auto no_arguments = reply_value(t.db, R"({"id":5,"method":"tools/call","params":{"name":"list_notes"}})");
  // The two notes are those added by the first two calls of this test.
  EXPECT_EQ((*no_arguments)["result"]["structuredContent"]["notes"].size(), 2u);
}

TEST(Server, TheTextOfAResultKeepsNonAsciiCharactersAsTheyAre) {
  TestDb t;
  auto reply = reply_value(
      t.db, R"({"id":1,"method":"tools/call","params":{"name":"add_note","arguments":{"body":"Café 🌅 \u00e9"}}})");
  EXPECT_EQ((*reply)["result"]["content"][0]["text"], "{\n  \"added\": \"Café 🌅 é\"\n}");
}

// The call would be valid if it had an id. The count shows that the tool did not run, which a
// missing reply alone would not prove.
TEST(Server, ANotificationIsNeverCarriedOut) {
  TestDb t;
  EXPECT_FALSE(reply_value(t.db, R"({"method":"tools/call","params":{"name":"add_note","arguments":{"body":"x"}}})"));
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM quick_notes"), 0);
}

// Clients decide from these annotations whether to ask the user and whether a call may be
// repeated. The names are gathered per hint and compared as whole lists, so a new tool, a changed
// order or a changed hint fails here until the expectation is updated on purpose.
TEST(Server, ListsTheToolsInTheirTableOrderWithObjectSchemas) {
  TestDb t;
  auto reply = reply_value(t.db, R"({"id":1,"method":"tools/list"})");
  const json& tools = (*reply)["result"]["tools"];
  std::vector<std::string> names, read_only, destructive, idempotent;
  for (const auto& tool : tools) {
    names.push_back(tool["name"]);
    const json& hints = tool["annotations"];
    if (hints["readOnlyHint"] == true) read_only.push_back(tool["name"]);
    if (hints["destructiveHint"] == true) destructive.push_back(tool["name"]);
    if (hints["idempotentHint"] == true) idempotent.push_back(tool["name"]);
    EXPECT_EQ(hints["openWorldHint"], false);
    EXPECT_TRUE(tool["title"].is_string() && !tool["title"].get<std::string>().empty()) << tool["name"];
    // The title is given twice, on the tool and among its annotations, and the two must not drift
    // apart.
    EXPECT_EQ(hints["title"], tool["title"]);
    EXPECT_EQ(tool["outputSchema"]["type"], "object") << tool["name"];
    EXPECT_EQ(tool["inputSchema"]["type"], "object");
    // The schema says that unknown arguments are not accepted, which matches the tools refusing
    // them by name.
    EXPECT_EQ(tool["inputSchema"]["additionalProperties"], false);
    EXPECT_TRUE(tool["inputSchema"]["properties"].is_object());
    for (const auto& required : tool["inputSchema"]["required"]) {
      // A required name without a property would ask clients for an argument that the schema does
      // not describe.
      EXPECT_TRUE(tool["inputSchema"]["properties"].contains(required)) << tool["name"] << " " << required;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"list_tasks", "get_task", "create_task", "update_task", "complete_task",
                                             "add_task_update", "start_or_stop_timer", "list_notes", "add_note",
                                             "list_routines", "time_report"}));
  EXPECT_EQ(read_only,
            (std::vector<std::string>{"list_tasks", "get_task", "list_notes", "list_routines", "time_report"}));
  // Only the tools that overwrite what is there may ask the user first; they, and every reader,
  // give the same plan when called twice.
  EXPECT_EQ(destructive, (std::vector<std::string>{"update_task", "complete_task"}));
  EXPECT_EQ(idempotent, (std::vector<std::string>{"list_tasks", "get_task", "update_task", "complete_task",
                                                  "list_notes", "list_routines", "time_report"}));
  // Index 6 is start_or_stop_timer in the order checked above; likewise 3 is update_task and 2 is
  // create_task. Moving a tool in the table means changing these numbers too.
  EXPECT_EQ(tools[6]["title"], "Start or stop a timer");
  EXPECT_EQ(tools[6]["description"],
            "Start the task's timer, or stop it if it is running and add the run to its tracked time. The task's "
            "status does not change, and other tasks' timers keep running.");
  // Null must be allowed next to integer, because null is how a client clears an estimate.
  EXPECT_EQ(tools[3]["inputSchema"]["properties"]["estimate_minutes"].dump(),
            R"({"minimum":0,"type":["integer","null"]})");
  EXPECT_FALSE(tools[2]["inputSchema"]["properties"].contains("status"));
  EXPECT_TRUE(tools[3]["inputSchema"]["properties"].contains("status"));
}

TEST(Server, ErrorReplyHasTheFixedShape) {
  EXPECT_EQ(error_reply("x", -32601, "Unknown method y").dump(),
            R"({"error":{"code":-32601,"message":"Unknown method y"},"id":"x","jsonrpc":"2.0"})");
}

// append_json must give the same bytes as the library's dump(). append_indented_string takes
// compact JSON text and must give what the library makes of the two-space form written as a
// string. The rows cover empty containers, control characters, the extremes of 64-bit integers,
// fractions and deep nesting.
TEST(Server, WritesTheSameTextAsTheJsonLibrary) {
  const char* values[] = {
      R"({})",
      R"([])",
      R"({"b":[1,-2,{"c":null,"a":true}],"a":{"x":[],"y":{}},"é":"ü","A":false})",
      R"({"text":"quote \" backslash \\ slash / tab \t nl \n cr \r bs \b ff \f nul \u0000 us \u001f del \u007f"})",
      R"(["Café 🌅 e\u0301", "\u2028\u2029", 18446744073709551615, -9223372036854775808, 0])",
      R"([1.5, -0.0, 1e300, 2.5e-8, 100.0])",
      R"([[[[[]]]], {"deep": {"deeper": {"deepest": [1, [2, [3]]]}}}])",
  };
  for (const char* text : values) {
    json value = json::parse(text);
    // The text already in place shows that both writers append to their target and do not
    // overwrite it.
    std::string out = "kept:";
    append_json(out, value);
    EXPECT_EQ(out, "kept:" + value.dump()) << text;
    std::string indented = "kept:";
    append_indented_string(indented, value.dump());
    EXPECT_EQ(indented, "kept:" + json(value.dump(2)).dump()) << text;
  }
}

// By default the library's dump() throws on invalid UTF-8, so one damaged title would cost the
// whole reply. Here the stray FF and the C3 without its second byte each become one U+FFFD.
TEST(Server, WritesInvalidUtf8FromTheDatabaseAsReplacementCharacters) {
  std::string out;
  append_json(out, json{{"title", "bad \xFF\xC3 end"}});
  EXPECT_EQ(out, "{\"title\":\"bad \uFFFD\uFFFD end\"}");
}

}  // namespace
}  // namespace dayweaver::mcp
