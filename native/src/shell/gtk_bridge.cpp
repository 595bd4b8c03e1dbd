#include "shell/gtk_bridge.h"

#include <sys/random.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "shell/gobject.h"

namespace dayweaver::shell {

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
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::system_error(errno, std::generic_category(), "no random bytes for the bridge");
    filled += static_cast<size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 0xF];
  }
  return token;
}

void on_main(std::function<void()> work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        contained([data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

namespace {

// One pending answer to the page. Main thread only.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    contained([this] { answer(fail("The command ended without an answer.")); });
  }

  void answer(Answer result) {
    if (answered_) return;
    answered_ = true;
    if (result) {
      GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), result->c_str()));
      webkit_script_message_reply_return_value(reply_.get(), value.get());
    } else {
      webkit_script_message_reply_return_error_message(reply_.get(), result.error().c_str());
    }
  }

 private:
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
  GObjectPtr<JSCContext> context_;
  bool answered_ = false;
};

}  // namespace

Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  // The holder is destroyed on the main thread whichever thread drops the last copy.
  std::shared_ptr<PendingReply> pending(new PendingReply(reply, context),
                                        [](PendingReply* p) { on_main([p] { delete p; }); });
  return [pending](Answer result) {
    on_main([pending, result = std::move(result)]() mutable { pending->answer(std::move(result)); });
  };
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

Result<BridgeCall> read_call(JSCValue* message, std::string_view token) {
  GText text(jsc_value_to_string(message));
  json call;
  BoundedJsonParser<json> parser(call);
  if (!BoundedJsonParser<json>::run(text ? text.get() : "", parser)) {
    if (parser.too_deep()) {
      return fail("The command's arguments nest deeper than " + std::to_string(kMaxJsonDepth) + " arrays or objects.");
    }
    call = nullptr;
  }
  if (call.is_object() && !same_token(call.value("token", json()), token)) {
    return fail("Only the app's own page may call Dayweaver.");
  }
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
    return fail("A bridge message must be an object with a \"command\" text.");
  }
  BridgeCall read{call["command"].get<std::string>(), json::object()};
  if (call.contains("args")) read.args = std::move(call["args"]);
  return read;
}

void deliver(WebKitWebView* view, const std::string& event, const std::string& payload) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
  webkit_web_view_call_async_javascript_function(
      view, "if (window.__DAYWEAVER__) window.__DAYWEAVER__._deliver(event, payload);", -1,
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace dayweaver::shell
