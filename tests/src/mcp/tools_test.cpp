/*
 * Pins the tool list an assistant is shown: the tools and their order, the arguments they require,
 * and wording that tells an assistant how to use them. The tests build the list with tools() and
 * look entries up by name with find, then compare parts of the schema or the compact JSON text. A
 * change of order or wording in the catalogue therefore has to be repeated here.
 */
#include "mcp/tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json.hpp"

namespace quillary::mcp::tools {
namespace {

// The result refers into the list passed in, so callers keep that list in a variable for as long
// as they use it. An unknown name gives a null value, static so that the reference stays valid
// after the return.
const Json& find(const Json& list, const std::string& name) {
  for (const auto& t : list)
    if (t["name"] == name) return t;
  static const Json none;
  return none;
}

TEST(Catalogue, SeventeenToolsInOrderTheSameEveryTime) {
  // Position counts as well as presence: the server's test expects repurpose at index 16, the last
  // place here.
  Json list = tools();
  std::vector<std::string> names;
  for (const auto& t : list) names.push_back(t["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"project", "list_posts", "get_post", "post_now", "queue_post",
                                             "update_post", "set_social", "publish_post", "schedule_post",
                                             "crosspost_post", "delete_post", "set_date", "queue_linkedin", "queue_x",
                                             "queue_instagram", "queue_tiktok", "repurpose"}));
  // Comparing the text of two separate calls covers every description and schema, not just the
  // names.
  EXPECT_EQ(platform::json::compact(list), platform::json::compact(tools()));
  for (const auto& t : list) {
    // The three keys are name, description and inputSchema.
    EXPECT_EQ(t.size(), 3u) << t["name"];
    EXPECT_EQ(t["inputSchema"]["type"], "object");
    EXPECT_TRUE(t["inputSchema"]["properties"].contains("project")) << t["name"];
  }
}

TEST(Catalogue, RequiredLists) {
  // These compare as arrays, so the order within each list counts. queue_x requires only lang,
  // because the choice between body and generate is checked when the tool runs. project is offered
  // by each tool but isn't in these lists.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"get_post", {"lang", "filename"}},
      {"post_now", {"lang", "filename", "kind"}},
      {"queue_post", {"lang", "title", "summary"}},
      {"crosspost_post", {"lang", "filename", "target"}},
      {"set_date", {"lang", "filename", "date"}},
      {"queue_x", {"lang"}},
      {"repurpose", {"lang", "media"}},
  };
  Json list = tools();
  for (const auto& [name, required] : cases)
    EXPECT_EQ(find(list, name)["inputSchema"]["required"], Json(required)) << name;
  // With nothing required the key is left out altogether, not written as an empty array.
  for (const char* none : {"project", "list_posts"})
    EXPECT_FALSE(find(list, none)["inputSchema"].contains("required")) << none;
}

TEST(Catalogue, WireOrderOfOneDescriptor) {
  Json list = tools();
  // Object keys come out in alphabetical order, but arrays keep the order they were given:
  // filename is before lang in properties and after it in required.
  EXPECT_EQ(platform::json::compact(find(list, "delete_post")),
            R"({"description":"Deletes a queued draft and its teasers. Published posts aren't deleted here. Ask the )"
            R"(user first.","inputSchema":{"properties":{"filename":{"type":"string"},"kind":{"description":)"
            R"("Default blog.","enum":["blog","linkedin","x","instagram","tiktok"],"type":"string"},"lang":{"type":)"
            R"("string"},"project":{"type":"string"}},"required":["lang","filename"],"type":"object"},"name":)"
            R"("delete_post"})");
  std::vector<std::string> keys;
  // Both lookups return the same object inside list, which is what makes comparing their iterators
  // valid.
  for (auto it = find(list, "schedule_post")["inputSchema"]["properties"].begin();
       it != find(list, "schedule_post")["inputSchema"]["properties"].end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"filename", "kind", "lang", "project", "publish_at", "stage"}));
}

TEST(Catalogue, SchemasThatDifferFromTheShared) {
  Json list = tools();
  const Json& lp = find(list, "list_posts")["inputSchema"]["properties"];
  EXPECT_EQ(lp["where"]["enum"], Json({"queue", "published", "all"}));
  EXPECT_EQ(lp["lang"]["description"], "One language; default all.");
  // A date for a queued post therefore has to come with where set to queue.
  EXPECT_EQ(find(list, "set_date")["inputSchema"]["properties"]["where"]["description"], "Default published.");
  const Json& rp = find(list, "repurpose")["inputSchema"]["properties"];
  // Both bounds are inclusive in JSON Schema, so 3 and 8 clips are allowed.
  EXPECT_EQ(rp["clips"]["minimum"], 3);
  EXPECT_EQ(rp["clips"]["maximum"], 8);
  // repurpose takes a single media path, while update_post below takes a list of them.
  EXPECT_EQ(rp["media"]["type"], "string");
  EXPECT_EQ(rp["networks"]["items"]["enum"], Json({"linkedin", "x", "instagram", "tiktok"}));
  EXPECT_EQ(find(list, "update_post")["inputSchema"]["properties"]["media"]["items"]["type"], "string");
  EXPECT_EQ(find(list, "queue_post")["inputSchema"]["properties"]["social"]["properties"],
            Json::parse(R"({"linkedin":{"type":"string"},"twitter":{"type":"string"}})"));
}

TEST(Catalogue, NetworkToolsFollowOneRule) {
  Json list = tools();
  const Json& x = find(list, "queue_x");
  std::string d = x["description"];
  // One sentence is filled in with the network's name, hence the same "a" before X and Instagram.
  EXPECT_EQ(d.rfind("Adds a X post to a language's queue", 0), 0u) << d;
  EXPECT_NE(d.find("A link goes in the body as the bare address, on a line of its own: X makes it clickable"),
            std::string::npos);
  // An ends-with check: the limit has to be the last thing said. It relies on the description
  // being at least as long as this text.
  const std::string limit = "video. X takes 280 characters (up to 25,000 with X Premium).";
  EXPECT_EQ(d.substr(d.size() - limit.size()), limit);
  const Json& ig = find(list, "queue_instagram");
  std::string di = ig["description"];
  EXPECT_NE(di.find("Links in a Instagram caption can't be clicked"), std::string::npos) << di;
  // The link argument is explained by what the network does with links: clickable in an X post,
  // but not in an Instagram caption.
  EXPECT_EQ(ig["inputSchema"]["properties"]["link"]["description"],
            "For generate: the page the post is about. Instagram can't link from a caption, so it isn't put in: the "
            "caption points to the bio.");
  EXPECT_EQ(find(list, "queue_tiktok")["inputSchema"]["properties"]["published_at"]["description"],
            "Already posted on TikTok: when, 2026-10-16 or 2026-10-16T09:00. The post is saved straight among the "
            "posted ones.");
}

}  // namespace
}  // namespace quillary::mcp::tools
