#include "shell/gtk_bridge.h"

#include <memory>
#include <utility>

#include "shell/gobject.h"

namespace dayweaver::shell {

const char* const kBridgeScript = R"js((() => {
  if (window.__DAYWEAVER__) return;
  const handler = window.webkit.messageHandlers.dayweaver;
  const listeners = new Map();
  let nextId = 1;
  const invoke = (command, args) =>
    handler.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? {} : args })).then(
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

void on_main(std::function<void()> work) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        contained([data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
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
  std::shared_ptr<PendingReply> pending(new PendingReply(reply, context), [](PendingReply* p) {
    on_main([p] { delete p; });
  });
  return [pending](Answer result) {
    on_main([pending, result = std::move(result)]() mutable { pending->answer(std::move(result)); });
  };
}

Result<BridgeCall> read_call(JSCValue* message) {
  GText text(jsc_value_to_string(message));
  json call = json::parse(text ? text.get() : "", nullptr, false);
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
