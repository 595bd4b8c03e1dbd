#pragma once
// The bridge's GTK + WebKitGTK transport: how a message and its answer cross between the main
// thread and the web view. What the messages say is the core's (shell/bridge.h). Internal to the
// shell module.
//
// Threads: everything here runs on the main thread except `on_main` and the Reply that
// make_reply answers, which may be called from any thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/bridge.h"

namespace dayweaver::shell {

// Runs `work` on the main thread: at once when called there, else from the main loop. A fault
// in the work drops it; it never unwinds through GLib.
void on_main(std::function<void()> work);

// The Reply for one posted message: the answer goes back as a string value, an error as the
// promise's rejection (see answer_once).
Reply make_reply(WebKitScriptMessageReply* reply, JSCContext* context);

// Sends `event` with the JSON text `payload` to the page's listeners in `view`.
void deliver(WebKitWebView* view, const std::string& event, const std::string& payload);

}  // namespace dayweaver::shell
