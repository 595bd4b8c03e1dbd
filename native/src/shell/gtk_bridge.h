#pragma once
// The bridge between the page and native code, on the GTK + WebKitGTK backend. Internal to the
// shell module.
//
// The page calls `window.__DAYWEAVER__.invoke(command, args)`, which posts the call as JSON text
// to the script message handler; the answer goes back as JSON text that the page parses, so
// nothing the native side sends is ever run as script. WebKit offers the handler to every frame
// of the page, so each message carries a token that only the top frame's script knows: a
// subframe, whatever it shows, cannot call a command. Events travel the other way through
// `_deliver`, called with the event name and the payload's JSON text as arguments.
//
// Threads: everything here runs on the main thread except `on_main` and the Reply that
// make_reply answers, which may be called from any thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace dayweaver::shell {

// The name of the script message handler the page posts to.
inline constexpr const char* kBridgeHandler = "dayweaver";

// The user script that defines `window.__DAYWEAVER__` before any script of the page runs; it is
// put into the top frame only and signs each message with `token`.
std::string bridge_script(std::string_view token);

// A new random token for one web view's bridge: 32 hexadecimal digits from the system's source
// of randomness (throws std::system_error when it has none).
std::string new_bridge_token();

// Runs `work` on the main thread: at once when called there, else from the main loop. A fault
// in the work drops it; it never unwinds through GLib.
void on_main(std::function<void()> work);

// Runs `body` and answers its value; a fault in it answers `fallback` instead. Every callback
// the shell connects to a GLib signal or hands to a C API runs its body through this, so that
// no exception crosses into C.
template <class Value, class Body>
Value contained(Value fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}
template <class Body>
void contained(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    // The callback's work is dropped; the toolkit carries on.
  }
}

// A command call as the page posted it.
struct BridgeCall {
  std::string command;
  json args;  // an empty object when the page gave none
};

// Reads a posted message; fails with the text the page's promise is rejected with. A message
// without the view's `token` is refused, and so is one nested deeper than kMaxJsonDepth arrays or
// objects, before anything copies its arguments.
Result<BridgeCall> read_call(JSCValue* message, std::string_view token);

// The Reply for one posted message. The first answer wins; one that never comes (a fault in a
// handler) rejects the page's promise when the last copy of the Reply goes away.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context);

// Sends `event` with the JSON text `payload` to the page's listeners in `view`.
void deliver(WebKitWebView* view, const std::string& event, const std::string& payload);

// `value` as compact JSON text, as the page's JSON.parse reads it.
std::string json_text(const json& value);

}  // namespace dayweaver::shell
