/*
 * Carries a command from the page to native code and its answer back. The script signs each call
 * with the token, read_call checks that token before it looks at the command, and the Reply from
 * answer_once takes the result to the toolkit's thread. The same token must therefore go to
 * bridge_script and read_call for one view.
 */
#include "shell/bridge.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

namespace dayweaver::shell {

// The token goes into a quoted script literal unescaped, so it must hold no quote, backslash or
// line break; the hexadecimal digits of new_bridge_token meet this.
std::string bridge_script(std::string_view token) {
  return "(() => {\n  const token = '" + std::string(token) + "';\n" + R"js(  if (window.__DAYWEAVER__) return;
  const handler = window.webkit.messageHandlers.dayweaver;
  const listeners = new Map();
  let nextId = 1;
  const invoke = (command, args) =>
    handler.postMessage(JSON.stringify({ token, command: String(command), args: args === undefined ? {} : args })).then(
      (text) => JSON.parse(text),
      (error) => { throw error instanceof Error ? error.message : String(error); });
  const bridge = {
    invoke,
    listen(event, callback) {
      const name = String(event);
      const id = nextId++;
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, callback);
      return Promise.resolve(() => { listeners.get(name)?.delete(id); });
    },
    _deliver(event, payloadText) {
      const callbacks = listeners.get(String(event));
      if (!callbacks) return;
      const payload = JSON.parse(payloadText);
      for (const callback of [...callbacks.values()]) {
        try { callback(payload); } catch (error) { console.error(error); }
      }
    },
  };
  Object.defineProperty(window, '__DAYWEAVER__', { value: Object.freeze(bridge) });
})();)js";
}

std::string new_bridge_token() {
  // getentropy fills up to 256 bytes in one call, never partly, on Linux and macOS alike.
  unsigned char bytes[16];
  if (getentropy(bytes, sizeof bytes) != 0) {
    throw std::system_error(errno, std::generic_category(), "no random bytes for the bridge");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // High half first: the byte 0x3F becomes "3f".
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

namespace {

// Compares in a time that does not depend on where the texts first differ.
bool same_token(const json& given, std::string_view token) {
  if (!given.is_string()) return false;
  const std::string& text = given.get_ref<const std::string&>();
  if (text.size() != token.size()) return false;
  unsigned char differs = 0;
  for (size_t i = 0; i < text.size(); ++i) differs |= static_cast<unsigned char>(text[i] ^ token[i]);
  return differs == 0;
}

}  // namespace

Result<BridgeCall> read_call(std::string_view message, std::string_view token) {
  json call;
  BoundedJsonParser<json> parser(call);
  if (!BoundedJsonParser<json>::run(message, parser)) {
    if (parser.too_deep()) {
      return fail("The command's arguments nest deeper than " + std::to_string(kMaxJsonDepth) + " arrays or objects.");
    }
    // Drops whatever a failed parse left behind, so that malformed text skips the token check and
    // gets the "must be an object" answer below.
    call = nullptr;
  }
  // value() throws on anything but an object, hence the test before it. A missing token reads as
  // null, which same_token refuses.
  if (call.is_object() && !same_token(call.value("token", json()), token)) {
    return fail("Only the app's own page may call Dayweaver.");
  }
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
    return fail("A bridge message must be an object with a \"command\" text.");
  }
  BridgeCall read{call["command"].get<std::string>(), json::object()};
  // Moved as it stands: args may be an array, a number or null, since only the command's type is
  // checked.
  if (call.contains("args")) read.args = std::move(call["args"]);
  return read;
}

// Invalid UTF-8 becomes a replacement character; the default handler would throw.
std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

namespace {

// One pending answer to the page. Used on the toolkit's thread only.
class PendingReply {
 public:
  explicit PendingReply(std::function<void(Answer)> send) : send_(std::move(send)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // Does nothing after an earlier answer. An exception leaving a destructor would end the
    // program, hence contained.
    contained([this] { answer(fail("The command ended without an answer.")); });
  }

  void answer(Answer result) {
    if (answered_) return;
    // Set before sending, so that a send_ that throws or calls back in cannot lead to a second
    // one.
    answered_ = true;
    send_(std::move(result));
  }

 private:
  std::function<void(Answer)> send_;
  bool answered_ = false;
};

}  // namespace

Reply answer_once(std::function<void(Answer)> send, Post post) {
  // The holder is destroyed on the toolkit's thread whichever thread drops the last copy.
  std::shared_ptr<PendingReply> pending(new PendingReply(std::move(send)),
                                        [post](PendingReply* p) { post([p] { delete p; }); });
  // The deleter above took its own copy of post before this move. Each queued answer holds
  // pending, so the holder outlives the queued work.
  return [pending, post = std::move(post)](Answer result) {
    post([pending, result = std::move(result)]() mutable { pending->answer(std::move(result)); });
  };
}

}  // namespace dayweaver::shell
