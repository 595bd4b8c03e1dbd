/*
 * Checks that one notification text is escaped, quotes and ampersand included, for daemons that
 * render markup, and stays unchanged for those that don't.
 */
#include "shell/gtk_notify.h"

#include <gtest/gtest.h>

#include <string>

namespace dayweaver::shell {
namespace {

TEST(Notifications, BodiesAreEscapedOnlyForDaemonsThatRenderMarkup) {
  const std::string body = R"(Fix <a href="https://x">this</a> & <b>that</b>)";
  EXPECT_EQ(notification_body(body, true),
            "Fix &lt;a href=&quot;https://x&quot;&gt;this&lt;/a&gt; &amp; &lt;b&gt;that&lt;/b&gt;");
  EXPECT_EQ(notification_body(body, false), body);
}

}  // namespace
}  // namespace dayweaver::shell
