/*
 * Checks the text helpers mostly through tables of inputs and expected results: writing durations,
 * trimming, counting and cutting, and repairing UTF-8. Strings are measured in Unicode scalar
 * values, not in bytes or visible characters.
 */
#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace dayweaver::text {
namespace {

TEST(Text, DurationsAsTheWindowWritesThem) {
  struct Case {
    int64_t seconds;
    std::string text;
  } cases[] = {{0, "0m"}, {59, "<1m"}, {60, "1m"}, {3600, "1h"}, {3900, "1h 5m"}, {-5, "0m"}};
  // 3900 seconds are one hour and 300 seconds, so "1h 5m"; 59 is not rounded down to zero, and a
  // negative duration reads as zero.
  for (const auto& c : cases) EXPECT_EQ(duration(c.seconds), c.text) << c.seconds;
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  plan  ", "plan"},
      {"\t\n\r plan \v\f", "plan"},
      {"\u00A0\u2003plan\u3000\u2029", "plan"},  // no-break, em and ideographic spaces, paragraph separator
      {"\u200Bplan", "\u200Bplan"},              // zero-width space is not white space
      {"a  b", "a  b"},
      {"   ", ""},
      {"", ""},
      {" e\u0301 ", "e\u0301"},  // combining mark kept
      {" 🌅 ", "🌅"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << "input: [" << c.in << "]";
}

TEST(Text, CountsAndCutsScalarValuesNotBytes) {
  EXPECT_EQ(count_chars("abc"), 3u);
  // ä, the emoji, e and the combining accent count one each, although a reader sees three
  // characters.
  EXPECT_EQ(count_chars("ä🌅e\u0301"), 4u);
  EXPECT_EQ(first_chars("ä🌅xyz", 2), "ä🌅");
  // A limit beyond the end gives the whole text, without padding or error.
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(first_chars("ab", 0), "");
}

TEST(Text, LossyUtf8ReplacesEachIllFormedPart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ä", "plain ä"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xC3", "\uFFFD"},                      // truncated two-byte sequence
      {"\xE2\x82", "\uFFFD"},                  // truncated three-byte sequence: one replacement
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
  };
  // A cut-off sequence that began well becomes one mark, but in an encoded surrogate no byte can
  // belong to a valid sequence, so its three bytes give three marks.
  for (const auto& c : cases) EXPECT_EQ(lossy_utf8(c.in), c.out);
  EXPECT_TRUE(is_valid_utf8("ä🌅"));
  EXPECT_FALSE(is_valid_utf8("\xFF"));
}

}  // namespace
}  // namespace dayweaver::text
