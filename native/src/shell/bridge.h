#pragma once
// The bridge between the page and native code, without any toolkit: the script that gives the
// page `window.__DAYWEAVER__`, the token that signs its messages, reading a message and answering
// it. Every backend moves the same texts; only how they travel differs. Internal to the shell
// module.
//
// The page calls `window.__DAYWEAVER__.invoke(command, args)`, which posts the call as JSON text
// to the web view's script message handler `dayweaver`; the answer goes back as JSON text that
// the page parses, so nothing the native side sends is ever run as script. A web view offers the
// handler to every frame of the page, so each message carries a token that only the top frame's
// script knows: a subframe, whatever it shows, cannot call a command. Events travel the other way
// through `_deliver`, called with the event name and the payload's JSON text as arguments.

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

// A command call as the page posted it.
struct BridgeCall {
  std::string command;
  json args;  // an empty object when the page gave none
};

// Reads a posted message; fails with the text the page's promise is rejected with. A message
// without the view's `token` is refused, and so is one nested deeper than kMaxJsonDepth arrays or
// objects, before anything copies its arguments.
Result<BridgeCall> read_call(std::string_view message, std::string_view token);

// `value` as compact JSON text, as the page's JSON.parse reads it.
std::string json_text(const json& value);

// Runs `work` on the toolkit's thread: at once when called there, else from its event loop.
using Post = std::function<void(std::function<void()> work)>;

// The Reply for one posted message, over the backend's `send`, which hands the answer to the web
// view. `send` is called at most once and only through `post`, whichever thread answers; the
// first answer wins. One that never comes (a fault in a handler) sends "The command ended without
// an answer." when the last copy of the Reply goes away; `send` is released through `post` too.
Reply answer_once(std::function<void(Answer)> send, Post post);

// Runs `body` and answers its value; a fault in it answers `fallback` instead. Every callback
// a backend connects to a toolkit signal or hands to a C API runs its body through this, so that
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

}  // namespace dayweaver::shell
