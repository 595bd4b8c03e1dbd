/*
 * Carries answers and events from native code to the page in a WebKitGTK view. An answer starts at
 * the Reply built by make_reply, which is given on_main as its way to the main thread; there the
 * sender turns it into a JavaScript string or a rejection. Events go through deliver, which runs a
 * small script in the page and expects nothing back.
 */
#include "shell/gtk_bridge.h"

#include <memory>
#include <utility>

#include "shell/gobject.h"

namespace dayweaver::shell {

void on_main(std::function<void()> work) {
  // The closure lives on the heap because it may run after on_main has returned; the destroy
  // notify frees it whether it ran at once or from the loop.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        contained([data] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  // The references are released with the sender, on the main thread.
  auto message_reply = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                                 webkit_script_message_reply_unref);
  auto owner = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(context)), g_object_unref);
  return answer_once(
      [message_reply, owner](Answer result) {
        if (result) {
          GObjectPtr<JSCValue> value(jsc_value_new_string(owner.get(), result->c_str()));
          webkit_script_message_reply_return_value(message_reply.get(), value.get());
        } else {
          webkit_script_message_reply_return_error_message(message_reply.get(), result.error().c_str());
        }
      },
      on_main);
}

void deliver(WebKitWebView* view, const std::string& event, const std::string& payload) {
  GVariantDict arguments;
  // Named arguments reach the script as variables, so quotes or braces in the payload need no
  // escaping. The page receives the payload as a string, not as a parsed object.
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
  webkit_web_view_call_async_javascript_function(
      view, "if (window.__DAYWEAVER__) window.__DAYWEAVER__._deliver(event, payload);", -1,
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace dayweaver::shell
