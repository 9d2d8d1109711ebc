/*
 * Checks how a model's free-form reply becomes a Plan. parse_plan finds the JSON inside the
 * surrounding prose and is strict about the outer shape and the clips, while the loose functions
 * turn whatever value stands in a field into text, lines, a time or a blog draft. The first test
 * covers the whole path, the others each loose reader by itself.
 */
#include "repurpose/plan.hpp"

#include <gtest/gtest.h>

namespace quillary::repurpose {
namespace {

using platform::json::Json;

TEST(ParsePlan, RealLookingReplies) {
  const std::string ok_fenced =
      "Here is your plan:\n```json\n{\"title\": \"Launch\", \"summary\": \"We shipped.\", \"clips\": [{\"start\": "
      "\"12.5s\", \"end\": \"1:05\", \"hook\": \"Big\", \"caption\": \"Watch\"}], \"x\": \"Short\"}\n```\nEnjoy!";
  auto plan = parse_plan(ok_fenced);
  ASSERT_TRUE(plan) << plan.error().full();
  EXPECT_EQ(plan->title, "Launch");
  EXPECT_EQ(plan->summary, "We shipped.");
  ASSERT_EQ(plan->clips.size(), 1u);
  // "12.5s" loses its unit and "1:05" becomes 60 + 5 = 65 seconds. Clip lists caption before hook,
  // the reverse of their order in the reply.
  EXPECT_EQ(plan->clips[0], (Clip{12.5, 65, "Watch", "Big", ""}));
  EXPECT_EQ(plan->x, "Short");
  EXPECT_EQ(plan->blog, std::nullopt);

  // Each field is optional, so an empty object is a valid plan with nothing in it.
  EXPECT_EQ(*parse_plan("{}"), Plan{});

  // There are two messages. Without an opening brace that is followed by a closing one, no JSON
  // was found. Otherwise the braced part must parse as one object, which braces in the prose, a
  // second object, a trailing comma or a repeated key all spoil. Clips must be a list of objects
  // or short lists, so null, plain text, a bare number and a list of six entries are refused.
  struct Failure {
    const char* reply;
    const char* message;
  } failures[] = {
      {"Sorry, I can't.", "the model's reply had no JSON in it"},
      {"} backwards {", "the model's reply had no JSON in it"},
      {"Use {curly} braces: {\"title\": \"x\"}", "the model's reply wasn't the JSON asked for"},
      {"{\"title\": \"x\", \"clips\": [],}", "the model's reply wasn't the JSON asked for"},
      {"{\"title\": \"a\", \"title\": \"b\"}", "the model's reply wasn't the JSON asked for"},
      {"{\"clips\": [{\"caption\": \"a\", \"caption\": \"b\"}]}", "the model's reply wasn't the JSON asked for"},
      {"{\"clips\": null}", "the model's reply wasn't the JSON asked for"},
      {"{\"clips\": \"three\"}", "the model's reply wasn't the JSON asked for"},
      {"{\"clips\": [1]}", "the model's reply wasn't the JSON asked for"},
      {"{\"clips\": [[1, 2, \"c\", \"h\", \"q\", 6]]}", "the model's reply wasn't the JSON asked for"},
      {"{\"title\": \"a\"} {\"title\": \"b\"}", "the model's reply wasn't the JSON asked for"},
  };
  for (const auto& f : failures) {
    auto got = parse_plan(f.reply);
    ASSERT_FALSE(got) << f.reply;
    EXPECT_EQ(got.error().message(), f.message) << f.reply;
    // The word "asked" occurs in just the second message. Those errors must also carry an
    // underlying cause, hence a chain longer than one.
    if (std::string(f.message).find("asked") != std::string::npos) {
      EXPECT_GT(got.error().chain().size(), 1u) << f.reply;
    }
  }

  // Repeated keys inside loosely read values: the later one wins.
  auto loose_dup = parse_plan(
      "{\"x\": {\"text\": \"a\", \"text\": \"b\"}, \"blog\": {\"body\": \"1\", \"body\": \"2\"}}");
  ASSERT_TRUE(loose_dup) << loose_dup.error().full();
  EXPECT_EQ(loose_dup->x, "b");
  EXPECT_EQ(loose_dup->blog->body, "2");

  // A clip may also be a list read by position as start, end and caption, with the remaining
  // fields left empty. In a clip object, unknown keys such as "other" are ignored.
  auto by_position = parse_plan("{\"clips\": [[3, \"4s\", \"cap\"], {\"quote\": \"q\", \"other\": {\"a\": 1}}]}");
  ASSERT_TRUE(by_position) << by_position.error().full();
  EXPECT_EQ(by_position->clips[0], (Clip{3, 4, "cap", "", ""}));
  EXPECT_EQ(by_position->clips[1], (Clip{std::nullopt, std::nullopt, "", "", "q"}));
}

// Lists drop blank entries and trim the rest. Beside a text or body, hashtags come last and get a
// # where it is missing, inner spaces are removed and tags without letters vanish. With just a
// title next to them they are ordinary values, joined in key order, so "ai ml" comes before "T".
TEST(LooseText, FlattensAnyValue) {
  struct Case {
    const char* json;
    const char* want;
  } cases[] = {
      {"null", ""},
      {"true", "true"},
      {"42", "42"},
      {"3.0", "3.0"},
      {"\" keep \"", " keep "},
      {"[\"one\", \"  \", \" two \"]", "one\ntwo"},
      {"{\"text\": \"Post\", \"hashtags\": [\"ai\", \"#ml\"]}", "Post\n#ai #ml"},
      {"{\"text\": \"Post\", \"hashtags\": \"#ai #ml\"}", "Post\n#ai #ml"},
      {"{\"title\": \"T\", \"body\": \"B\", \"hashtags\": \"tools, tips\"}", "T\nB\n#tools, #tips"},
      {"{\"heading\": \"Only\"}", "Only"},
      {"{\"b\": \"second\", \"a\": \"first\"}", "first\nsecond"},
      {"{\"title\": \"T\", \"hashtags\": \"ai ml\"}", "ai ml\nT"},
      {"{\"content\": {\"caption\": [\"x\", \"y\"]}}", "x\ny"},
      {"{\"text\": \"P\", \"hashtags\": [\"machine learning\", \"##\", \"\"]}", "P\n#machinelearning"},
  };
  for (const auto& c : cases) EXPECT_EQ(loose::text(Json::parse(c.json)), c.want) << c.json;
}

// Text is split at line breaks: a blank line in the middle stays as an empty slide, but a break at
// the end adds none. List entries keep their spaces and may be empty, and an object gives its
// values in key order, "1" before "2".
TEST(LooseTexts, Slides) {
  struct Case {
    const char* json;
    std::vector<std::string> want;
  } cases[] = {
      {"null", {}},
      {"\"one\\r\\ntwo\\n\"", {"one", "two"}},
      {"\"one\\n\\ntwo\"", {"one", "", "two"}},
      {"[\"a \", {\"text\": \"b\"}, \"\"]", {"a ", "b", ""}},
      {"{\"2\": \"later\", \"1\": \"first\"}", {"first", "later"}},
      {"\"word\"", {"word"}},
      {"7", {"7"}},
  };
  for (const auto& c : cases) EXPECT_EQ(loose::texts(Json::parse(c.json)), c.want) << c.json;
}

// Outer spaces and trailing s letters are removed before the number is read, so " 20ss " is 20,
// but "12.5 s" keeps an inner space and fails. A comma may mark the decimals: "00:00:30,5" is
// 30.5. Infinite, hexadecimal and overflowing values give no time, while negative ones pass.
TEST(LooseTime, NumbersTextsAndTheRest) {
  struct Case {
    const char* json;
    std::optional<double> want;
  } cases[] = {
      {"30", 30},         {"-3", -3},         {"\"12.5s\"", 12.5}, {"\"1:05\"", 65}, {"\"00:00:30,5\"", 30.5},
      {"\" 20ss \"", 20}, {"\"12.5 s\"", {}}, {"\"thirty\"", {}},  {"null", {}},     {"true", {}},
      {"[1]", {}},        {"\"inf\"", {}},    {"\"nan\"", {}},     {"\"0x1A\"", {}}, {"\"1e999\"", {}},
      {"\"-2.5\"", -2.5},
  };
  for (const auto& c : cases) EXPECT_EQ(loose::time(Json::parse(c.json)), c.want) << c.json;
}

// A value that is not an object becomes the body as loose text. In an object the text is taken
// from body, and content does not fill it.
TEST(LooseBlog, ShapesOfTheBlogField) {
  EXPECT_EQ(loose::blog(Json::parse("null")), std::nullopt);
  EXPECT_EQ(loose::blog(Json::parse("\"Body only\"")), (BlogDraft{"", "", "Body only"}));
  EXPECT_EQ(loose::blog(Json::parse("{\"title\": \"T\", \"content\": \"C\"}")), (BlogDraft{"T", "", ""}));
  EXPECT_EQ(loose::blog(Json::parse("[\"a\", \"b\"]")), (BlogDraft{"", "", "a\nb"}));
  EXPECT_EQ(loose::blog(Json::parse("{\"summary\": 5, \"body\": {\"text\": \"x\"}}")), (BlogDraft{"", "5", "x"}));
}

}  // namespace
}  // namespace quillary::repurpose
