/*
 * Checks the bounded JSON reader through the values it builds and the exact wording of its faults.
 * Texts go through `parse_bounded`, and successes are compared with the library's own
 * `json::parse`, so the two must agree on whatever is accepted. One test drives the parser class
 * directly to tell excessive depth from broken syntax. The rest covers the helpers that name a
 * value's kind and trim the library's messages.
 */
#include "support/json.h"

#include <gtest/gtest.h>

#include <string>

namespace dayweaver {
namespace {

// nested(2) gives "[[]]", so the argument is exactly the depth the reader counts.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The reader builds what the library's own parser builds, and describes faults without the
// library's internal tag.
TEST(BoundedJson, ReadsValuesAndDescribesFaults) {
  // An empty `error` marks a case that must succeed. Of two equal keys the last wins, and the
  // largest unsigned 64-bit number survives without rounding. Depth 128 is accepted and 129
  // refused. Columns count from 1, so a text that ends too early is faulted one past its last
  // character: "[1," at column 4, the empty text at column 1.
  struct Case {
    std::string text;
    std::string value;  // the compact text of what was read, or empty
    std::string error;  // else the description of the fault
  } cases[] = {
      {R"({"b":[1,-2,3.5,"x",true,null],"a":{}})", R"({"a":{},"b":[1,-2,3.5,"x",true,null]})", ""},
      {R"({"a":1,"a":2})", R"({"a":2})", ""},
      {"18446744073709551615", "18446744073709551615", ""},
      {R"("caf\u00e9")", "\"caf\u00e9\"", ""},
      {nested(128), nested(128), ""},
      {nested(129), "", "nesting deeper than 128 arrays or objects"},
      {"{} x", "",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: '{} x'; "
       "expected end of input"},
      {"[1,", "",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      {"", "",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
       "'[', '{', or a literal"},
  };
  for (const auto& c : cases) {
    auto read = parse_bounded(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.text.substr(0, 40) << ": " << read.error();
      EXPECT_EQ(read->dump(), c.value) << c.text.substr(0, 40);
      EXPECT_EQ(*read, json::parse(c.text)) << c.text.substr(0, 40);
    } else {
      ASSERT_FALSE(read) << c.text.substr(0, 40);
      EXPECT_EQ(read.error(), c.error) << c.text.substr(0, 40);
    }
  }
}

TEST(BoundedJson, OrderedValuesKeepTheirKeysAsWritten) {
  auto read = parse_bounded<ordered_json>(R"({"z":1,"a":[{"y":2,"b":3}],"z":4})");
  ASSERT_TRUE(read);
  // The repeated "z" takes the later value 4 but stays in its first position, ahead of "a". The
  // inner object keeps "y" before "b", so order holds at depth too.
  EXPECT_EQ(read->dump(), R"({"z":4,"a":[{"y":2,"b":3}]})");
}

TEST(BoundedJson, TellsTooDeepFromOtherFaults) {
  json value;
  BoundedJsonParser<json> deep(value);
  // The object counts as a level: 1 + 128 arrays makes 129, one over the limit.
  EXPECT_FALSE(BoundedJsonParser<json>::run("{\"a\":" + nested(128) + "}", deep));
  EXPECT_TRUE(deep.too_deep());
  BoundedJsonParser<json> broken(value);
  // Dropping the first bracket leaves nine openings and ten closings, a syntax fault at a shallow
  // depth.
  EXPECT_FALSE(BoundedJsonParser<json>::run(nested(10).substr(1), broken));
  EXPECT_FALSE(broken.too_deep());
}

TEST(BoundedJson, NamesTheKindOfAValue) {
  // The kind follows how the number was written and stored. "1.0" is no integer although its value
  // is whole. 9223372036854775807 is the largest signed 64-bit value, and one more falls into the
  // kind beyond it.
  struct Case {
    const char* text;
    const char* kind;
  } cases[] = {
      {R"("1")", "a string"},
      {"false", "a boolean"},
      {"1.0", "a number with a fraction or exponent"},
      {"-7", "an integer"},
      {"9223372036854775807", "an integer"},
      {"9223372036854775808", "an integer beyond 64 bits"},
      {"[]", "an array"},
      {"{}", "an object"},
      {"null", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_kind(json::parse(c.text)), c.kind) << c.text;
}

TEST(BoundedJson, LibraryTagIsLeftOffItsTexts) {
  // The tag goes together with the space after it. A different bracketed prefix, or a tag whose
  // bracket never closes, leaves the text untouched.
  EXPECT_EQ(without_library_tag("[json.exception.parse_error.101] parse error at line 1"), "parse error at line 1");
  EXPECT_EQ(without_library_tag("[not the library's] text"), "[not the library's] text");
  EXPECT_EQ(without_library_tag("[json.exception.type_error.302"), "[json.exception.type_error.302");
}

}  // namespace
}  // namespace dayweaver
