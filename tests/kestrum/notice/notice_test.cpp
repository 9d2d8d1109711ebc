/*
 * Follows a notice from its JSON document to the app: parsing, filtering by app and dismissal,
 * fetching from a site, and the delayed task that hands it over. fetch_via() asks a local
 * HttpServer for the app's own notice first and for the shared one only if that can't be read,
 * then applies the filter. Dismissed ids live in a JSON file under XDG_DATA_HOME. Tests that
 * dismiss something therefore redirect that variable first, or they would change the real user's
 * file.
 */
#include "kestrum/notice.hpp"

#include <gtest/gtest.h>

#include <map>

#include "../update_check/fake_site.hpp"
#include "platform/fs.hpp"
#include "platform/rt/block_on.hpp"
#include "platform/rt/loop.hpp"
#include "platform/rt/spawn.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using kestrum::notice::Notice;
using test_support::HttpRequest;
using test_support::HttpResponse;
using test_support::HttpServer;

TEST(Notice, ReadsOnlyValidDocuments) {
  struct Case {
    const char* body;
    std::optional<Notice> notice;
  };
  // Null in an optional field counts as absent, and an unknown key such as "date" is ignored. A
  // wrong type in any known field, or a repeated key, rejects the whole document; nothing is
  // salvaged from it.
  const Case cases[] = {
      {R"({"id":"n1","text":"Hi"})", Notice{"n1", "Hi", {}, {}, {}}},
      {R"({"text":"Hi","id":"n1","url":null,"link_text":null,"apps":null,"date":"2026-01-01"})",
       Notice{"n1", "Hi", {}, {}, {}}},
      {R"({"id":"n1","text":"Hi","url":"https://x","link_text":"More","apps":["a","b"]})",
       Notice{"n1", "Hi", "https://x", "More", std::vector<std::string>{"a", "b"}}},
      {R"({"id":"n1"})", std::nullopt},
      {R"({"id":1,"text":"Hi"})", std::nullopt},
      {R"({"id":"n1","text":"Hi","apps":[1]})", std::nullopt},
      {R"({"id":"n1","text":"Hi","url":3})", std::nullopt},
      {R"({"id":"n1","text":"Hi","id":"n2"})", std::nullopt},
      {R"(["n1"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(kestrum::notice::parse(c.body), c.notice) << c.body;
}

TEST(Notice, FilterByAppAndDismissal) {
  const Notice base{"n1", "{app} says hi to {app}", "https://x/{app}", "About {app}", {}};
  struct Case {
    std::optional<std::vector<std::string>> apps;
    std::vector<std::string> dismissed;
    bool shown;
  };
  // No list of apps means every app, while an empty list means none. Matching uses the app's id
  // "quillary" with its exact case, so the display name "Quillary" doesn't count, and "N1" doesn't
  // dismiss "n1".
  const Case cases[] = {
      {std::nullopt, {}, true},
      {std::vector<std::string>{"quillary", "other"}, {}, true},
      {std::vector<std::string>{}, {}, false},
      {std::vector<std::string>{"Quillary"}, {}, false},
      {std::nullopt, {"old", "n1"}, false},
      {std::nullopt, {"N1"}, true},
  };
  for (const auto& c : cases) {
    Notice n = base;
    n.apps = c.apps;
    auto got = kestrum::notice::for_app(n, "quillary", "Quillary", c.dismissed);
    ASSERT_EQ(got.has_value(), c.shown);
    if (got) {
      // The placeholder is filled in with the display name at both places in the text, but left as
      // it is in the url and the link text.
      EXPECT_EQ(got->text, "Quillary says hi to Quillary");
      EXPECT_EQ(got->url, "https://x/{app}");
      EXPECT_EQ(got->link_text, "About {app}");
    }
  }
}

TEST(Notice, DismissalsAreKeptOldestFirst) {
  test_support::TempDir tmp;
  fake_site::Env data("XDG_DATA_HOME", (tmp.path() / "data").string());
  const auto path = *kestrum::notice::dismissed_path();
  EXPECT_EQ(path, tmp.path() / "data" / "orvendel" / "dismissed-notices.json");
  EXPECT_TRUE(kestrum::notice::dismissed_ids().empty());
  // The quote in the id shows that the file is written with proper JSON escapes and reads back
  // unchanged.
  kestrum::notice::dismiss("a\"1");
  EXPECT_EQ(*platform::fs::read(path), R"(["a\"1"])");
  kestrum::notice::dismiss("b");
  // Dismissing an id again neither adds it twice nor moves it to the end.
  kestrum::notice::dismiss("a\"1");
  EXPECT_EQ(*platform::fs::read(path), R"(["a\"1","b"])");
  EXPECT_EQ(kestrum::notice::dismissed_ids(), (std::vector<std::string>{"a\"1", "b"}));

  // A broken file counts as empty and is replaced by the next dismissal.
  ASSERT_TRUE(platform::fs::replace(path, R"(["a",2])").ok());
  // One entry of the wrong type spoils the whole file: the valid "a" isn't kept either.
  EXPECT_TRUE(kestrum::notice::dismissed_ids().empty());
  kestrum::notice::dismiss("c");
  EXPECT_EQ(*platform::fs::read(path), R"(["c"])");
}

TEST(Notice, FetchesTheAppsOwnNoticeElseTheSharedOne) {
  test_support::TempDir tmp;
  fake_site::Env data("XDG_DATA_HOME", tmp.path().string());
  // Clears a setting that the developer's own environment may hold, as it would stop every fetch
  // below.
  fake_site::Env disable("DISABLE_UPDATE_CHECK", std::nullopt);
  std::map<std::string, HttpResponse> pages;
  // The handler looks pages up anew for each request, so the test changes the site between fetches
  // by editing the map. A path that isn't in it gives 404.
  HttpServer server([&](const HttpRequest& r) {
    auto it = pages.find(r.path);
    return it == pages.end() ? HttpResponse::text(404, "missing") : it->second;
  });
  const std::string site = server.url("");
  auto app = fake_site::app();
  auto fetch = [&] { return platform::rt::block_on(kestrum::notice::fetch_via(&app, site)); };
  const auto own = HttpResponse::json(200, R"({"id":"own","text":"New in {app}"})");
  const auto shared = HttpResponse::json(200, R"({"id":"shared","text":"From the maker"})");

  pages["/downloads/notice.json"] = shared;
  auto got = fetch();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, "shared");
  // The app's own page was tried first and gave 404, then the shared one, so one fetch made two
  // requests.
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].path, "/downloads/quillary/notice.json");
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "quillary/0.1.61 (notice)");

  pages["/downloads/quillary/notice.json"] = own;
  got = fetch();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->text, "New in Quillary");
  // Two requests before plus one now: the own notice was found and the shared one wasn't asked
  // for.
  EXPECT_EQ(server.requests().size(), 3u);

  // The own notice was read, so the shared one is not asked for even when the own is filtered out.
  kestrum::notice::dismiss("own");
  EXPECT_FALSE(fetch());
  EXPECT_EQ(server.requests().size(), 4u);

  // A document without text isn't a valid notice, so it is treated like a missing page and the
  // shared one is used.
  pages["/downloads/quillary/notice.json"] = HttpResponse::json(200, R"({"id":"own2"})");
  got = fetch();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->id, "shared");

  fake_site::Env off("DISABLE_UPDATE_CHECK", "");
  const auto before = server.requests().size();
  EXPECT_FALSE(fetch());
  EXPECT_FALSE(platform::rt::block_on(kestrum::notice::fetch_via(nullptr, site)));
  // The count is unchanged, so neither call got as far as sending a request.
  EXPECT_EQ(server.requests().size(), before);
}

}  // namespace

namespace {

TEST(NoticeTask, WaitsFourSecondsAndHandsOverOnce) {
  // Keeps the task off the network, so the outcome is known in advance: no notice.
  fake_site::Env off("DISABLE_UPDATE_CHECK", "");
  platform::rt::ManualExecutor ex;
  int calls = 0;
  // Starts with a value, so that finding it empty later proves the callback was given nothing.
  std::optional<Notice> got = Notice{"x", "x", {}, {}, {}};
  auto h = platform::rt::spawn(ex, kestrum::notice::run_task([&](std::optional<Notice> n) {
                                 ++calls;
                                 got = std::move(n);
                               }));
  // The task has to start and set its timer before the clock is moved, or the wait would be
  // counted from a later moment.
  ex.run_pending();
  // The clock is moved by hand, so no real time passes: nothing happens at 3999 ms, and one more
  // makes the full 4000.
  ex.advance(std::chrono::milliseconds(3999));
  EXPECT_EQ(calls, 0);
  ex.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, std::nullopt);
  EXPECT_TRUE(h.done());
}

}  // namespace
