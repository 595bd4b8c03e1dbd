#pragma once
// The bridge between the page and native code, on the GTK + WebKitGTK backend. Internal to the
// shell module.
//
// The page calls `window.__DAYWEAVER__.invoke(command, args)`, which posts the call as JSON text
// to the script message handler; the answer goes back as JSON text that the page parses, so
// nothing the native side sends is ever run as script. Events travel the other way through
// `_deliver`, called with the event name and the payload's JSON text as arguments.
//
// Threads: everything here runs on the main thread except `on_main` and the Reply that
// make_reply answers, which may be called from any thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/shell.h"

namespace dayweaver::shell {

// The name of the script message handler the page posts to.
inline constexpr const char* kBridgeHandler = "dayweaver";

// The user script that defines `window.__DAYWEAVER__` before any script of the page runs.
extern const char* const kBridgeScript;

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

// Reads a posted message; fails with the text the page's promise is rejected with.
Result<BridgeCall> read_call(JSCValue* message);

// The Reply for one posted message. The first answer wins; one that never comes (a fault in a
// handler) rejects the page's promise when the last copy of the Reply goes away.
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context);

// Sends `event` with the JSON text `payload` to the page's listeners in `view`.
void deliver(WebKitWebView* view, const std::string& event, const std::string& payload);

// `value` as compact JSON text, as the page's JSON.parse reads it.
std::string json_text(const json& value);

}  // namespace dayweaver::shell
