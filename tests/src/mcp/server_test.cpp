/*
 * Drives the app's MCP server record the way a client does: request text goes into read, which
 * gives back either a finished JSON answer or a Call still to be run. A Call is run to its end
 * with block_on, and answer then turns its outcome into the reply for that request. Tests that
 * look at a tool's outcome rather than its wire form use call_now, which skips the framing. Tests
 * that run tools create their user folders and site first and keep them until the end.
 */
#include "mcp/server.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "kestrum/library/store.hpp"
#include "platform/rt/block_on.hpp"
#include "quillary/build_info.hpp"
#include "src/api/fake_gateway.hpp"

namespace quillary::mcp {
namespace {

using Json = platform::json::Json;

::kestrum::mcp::Outcome call_now(const std::string& name, Json args) {
  ::kestrum::mcp::Call c;
  // The outcome is returned without being framed as an answer, so no check depends on this id.
  c.id = 1;
  c.name = name;
  c.arguments = std::move(args);
  return platform::rt::block_on(call(std::move(c)));
}

TEST(AppServer, Record) {
  const auto& s = server();
  EXPECT_EQ(s.name, "quillary");
  EXPECT_EQ(s.version, quillary::build::kVersion);
  EXPECT_TRUE(s.library);
  // rfind with a start of 0 can only match at the very beginning, so this is a starts-with check.
  EXPECT_EQ(s.instructions.rfind("Quillary manages a website's blog as markdown files", 0), 0u);
  auto init = std::get<Json>(s.read(R"({"id":1,"method":"initialize"})"));
  EXPECT_EQ(init["result"]["serverInfo"], Json({{"name", "quillary"}, {"version", quillary::build::kVersion}}));
  auto list = std::get<Json>(s.read(R"({"id":1,"method":"tools/list"})"));
  // The seventeen tools of the app's own catalogue take indexes 0 to 16, and the library's follow
  // from 17. The assert stops the test before a shorter list is indexed.
  ASSERT_EQ(list["result"]["tools"].size(), 26u);
  EXPECT_EQ(list["result"]["tools"][16]["name"], "repurpose");
  EXPECT_EQ(list["result"]["tools"][17]["name"], "list_media");
}

// Every listed tool, the library's included, has a handler, and its answer is a
// protocol result whose text is JSON unless the call failed.
TEST(AppServer, EveryListedToolAnswers) {
  testing::UserFolders user;
  testing::Site site;
  // A tool that reaches the gateway gets a 500 and ends in an error answer, which this test
  // accepts.
  test_support::FakeGateway gateway([](const std::string&, const test_support::HttpRequest&) {
    return test_support::HttpResponse::text(500, "down");
  });
  site.put("content/en/queue/first.md", "---\ntitle: First\nstatus: draft\n---\nbody\n");
  site.put("content/en/blog/old.md", "---\ntitle: Old\ndate: 2026-01-02\n---\nbody\n");
  const auto& s = server();
  auto list = std::get<Json>(s.read(R"({"id":1,"method":"tools/list"})"));
  ASSERT_EQ(list["result"]["tools"].size(), 26u);
  for (const auto& tool : list["result"]["tools"]) {
    const std::string name = tool["name"];
    // One set of arguments serves every tool. A tool that needs something else answers with
    // isError set, and that still counts as an answer.
    Json args = site.args({{"lang", "en"}, {"filename", "first.md"}, {"id", "none"}});
    Json request = {{"id", 7}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", args}}}};
    auto got = s.read(request.dump());
    Json answer;
    if (auto* now = std::get_if<Json>(&got)) {
      answer = *now;
    } else {
      auto& c = std::get<::kestrum::mcp::Call>(got);
      // The call isn't moved from here, because answer needs it afterwards to tie the outcome to
      // its request.
      auto running = call(c);
      answer = s.answer(c, platform::rt::block_on(std::move(running)));
    }
    ASSERT_TRUE(answer.contains("result")) << name << ": " << answer.dump();
    EXPECT_EQ(answer["id"], 7) << name;
    const std::string text = answer["result"]["content"][0]["text"];
    EXPECT_NE(text.rfind("no tool", 0), 0u) << name;
    // With exceptions turned off, parse returns a discarded value for bad JSON, so the failure
    // message can name the tool.
    if (!answer["result"]["isError"].get<bool>()) {
      EXPECT_FALSE(Json::parse(text, nullptr, false).is_discarded()) << name << ": " << text;
    }
  }
}

TEST(AppServer, LibraryCatchesUpOnlyAfterAChange) {
  testing::UserFolders user;
  testing::Site site;
  site.put("content/en/queue/first.md", "---\ntitle: First\nstatus: draft\n---\nbody\n");
  EXPECT_TRUE(call_now("list_posts", site.args()));
  EXPECT_TRUE(call_now("get_post", site.args({{"lang", "en"}, {"filename", "first.md"}})));
  // Neither the two reads nor this refused change, which has no title or summary, may fill the
  // library.
  EXPECT_FALSE(call_now("queue_post", site.args({{"lang", "en"}})));
  EXPECT_TRUE(::kestrum::library::load_all().empty());

  auto queued = call_now("queue_post",
                         site.args({{"lang", "en"}, {"title", "Second"}, {"summary", "S"}, {"body", "b"}}));
  ASSERT_TRUE(queued) << queued.error().full();
  auto items = ::kestrum::library::load_all();
  // The first successful change brings in both posts: the one put straight on disk and the one
  // just queued.
  EXPECT_EQ(items.size(), 2u);

  // A change whose site doesn't resolve is answered all the same.
  EXPECT_FALSE(call_now("set_date", Json::object()));
}

}  // namespace
}  // namespace quillary::mcp
