/*
 * Mounts the checks panel alone and runs its link check against a local HTTP server with fixed
 * answers. A click empties the old findings and sets `checking_links`; the addresses in `body` are
 * then asked in the background, and the outcome goes into `link_findings` or `status_text`. The
 * tests hold the same cells as the panel, so they can change the post mid-run and read the result.
 * An outcome counts only while `loaded_path` is still the one the run started with.
 */
#include "editor/parts/checks.hpp"

#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "support/http_server.hpp"

namespace quillary::editor::parts {
namespace {

using namespace std::chrono_literals;
using test_support::HttpRequest;
using test_support::HttpResponse;
namespace stdfs = std::filesystem;

struct PanelProps {
  std::vector<checks::Issue> findings;
  LinkCheckCells cells;
  // Never equal, so comparing props can't be a reason to skip a render.
  bool operator==(const PanelProps&) const { return false; }
};

// The spawner comes from the component's scope, so it can only be filled in here, on a copy of the
// constant props.
ui::Element Panel(ui::Scope& s, const PanelProps& p) {
  LinkCheckCells c = p.cells;
  c.spawner = s.spawner();
  return checks(p.findings, c);
}

struct LinkPanel {
  // /head-refused passes only if a refused HEAD is followed by a GET. /slow fails its HEAD and
  // then hangs on GET, so it ends by the timeout.
  test_support::HttpServer server{[](const HttpRequest& r) {
    if (r.path == "/ok") return HttpResponse::text(200, "ok");
    if (r.path == "/head-refused") return HttpResponse::text(r.method == "HEAD" ? 405 : 200, "");
    if (r.path == "/missing") return HttpResponse::text(404, "no");
    if (r.path == "/slow") return r.method == "HEAD" ? HttpResponse::text(500, "") : HttpResponse::hang();
    return HttpResponse::text(404, "no");
  }};
  LinkCheckCells cells{ui::Cell<std::string>(),
                       ui::Cell<std::vector<std::string>>(),
                       ui::Cell<bool>(false),
                       ui::Cell<std::string>("Saved at 09:05"),
                       ui::Cell<std::optional<stdfs::path>>(stdfs::path("/site/a.md")),
                       {},
                       // Long enough for the answering addresses on a loaded machine; /slow never answers.
                       checks::LinkCheckOptions{.timeout = 5s, .first_to_local = true}};
  ui::Headless h;

  void mount(std::vector<checks::Issue> findings = {}) { h.mount(Panel, PanelProps{std::move(findings), cells}); }
  // Relies on the click setting `checking_links` at once; otherwise the wait would end before the
  // run began. The 30s limit leaves room for the 5s timeout of /slow.
  bool run() {
    if (!h.find(".checks button").click()) return false;
    return h.run_until([&] { return !cells.checking_links.peek(); }, 30s);
  }
};

TEST(ChecksPanel, LinkCheckReportsWhatFailsInSortedOrder) {
  LinkPanel p;
  const std::string ok = p.server.url("/ok"), refused = p.server.url("/head-refused"),
                    missing = p.server.url("/missing"), slow = p.server.url("/slow");
  // /slow stands twice to show that repeats are merged, and /head-refused is an image, not a link.
  // The last three addresses must not be asked.
  p.cells.body.set("[a](" + slow + ") [b](" + ok + ") [c](" + missing + ") ![d](" + refused + ")\n[a](" + slow +
                   ")\n```\n[e](" + p.server.url("/fenced") + ")\n```\n[f](/relative) [g](HTTP://upper)\n");
  p.mount({{"Add a description", checks::Level::problem}});
  EXPECT_FALSE(p.h.find(".checks-ok")) << "checks found something";
  EXPECT_EQ(p.h.find(".check.problem").text(), "Add a description");
  ASSERT_TRUE(p.h.find(".checks button").click());
  EXPECT_EQ(p.h.find(".checks button").text(), "Checking links…");
  EXPECT_TRUE(p.h.find(".checks button").attr("disabled"));
  ASSERT_TRUE(p.h.run_until([&] { return !p.cells.checking_links.peek(); }, 30s));

  // The body names /slow first, but the findings are sorted: the addresses share a host, and
  // "/missing" sorts before "/slow".
  EXPECT_EQ(p.cells.link_findings.peek(),
            (std::vector<std::string>{missing + " answers 404 Not Found.", slow + " didn't answer."}));
  EXPECT_EQ(p.cells.status_text.peek(), "") << "an earlier status is cleared when links fail";
  EXPECT_EQ(p.h.find(".checks button").text(), "Check links");
  EXPECT_EQ(p.h.find_all(".check.warning").size(), 2u);
  // Each address asked once; nothing fenced, relative or upper-case asked.
  size_t slow_heads = 0;
  // Only HEAD requests are counted, because a GET to /slow is the expected second try.
  for (const auto& r : p.server.requests()) {
    EXPECT_NE(r.path, "/fenced");
    if (r.path == "/slow" && r.method == "HEAD") ++slow_heads;
  }
  EXPECT_EQ(slow_heads, 1u);
}

TEST(ChecksPanel, NoOutsideLinksAnswersEveryLinkAndNothingToFixStaysWithLinkFindings) {
  LinkPanel p;
  p.cells.body.set("Nothing outside. [x](/here)\n");
  p.mount();
  EXPECT_EQ(p.h.find(".checks-ok").text(), "✓ Nothing to fix");
  ASSERT_TRUE(p.run());
  EXPECT_TRUE(p.cells.link_findings.peek().empty());
  EXPECT_EQ(p.cells.status_text.peek(), "Every link answers.");

  // A second run on the same panel: the findings change from empty to one, while the checks' own
  // list stays empty.
  p.cells.body.set("[m](" + p.server.url("/missing") + ")");
  ASSERT_TRUE(p.run());
  EXPECT_TRUE(p.h.find(".checks-ok")) << "the checks found nothing; only the links did";
  EXPECT_EQ(p.h.find(".check.warning").text(), p.server.url("/missing") + " answers 404 Not Found.");
}

TEST(ChecksPanel, ARunThatEndsAfterAnotherPostIsShownDropsItsFindings) {
  LinkPanel p;
  // /slow keeps the run open, which leaves time to switch posts before it ends.
  p.cells.body.set("[s](" + p.server.url("/slow") + ")");
  p.cells.link_findings.set({"an old finding"});
  p.mount();
  ASSERT_TRUE(p.h.find(".checks button").click());
  EXPECT_TRUE(p.cells.link_findings.peek().empty()) << "the click empties the last findings at once";
  p.cells.loaded_path.set(stdfs::path("/site/b.md"));  // the editor loads another post mid-run
  p.cells.status_text.set("");
  ASSERT_TRUE(p.h.run_until([&] { return !p.cells.checking_links.peek(); }, 30s));
  // A run on /slow would otherwise report that it didn't answer, so an empty list means the
  // finding was dropped.
  EXPECT_TRUE(p.cells.link_findings.peek().empty());
  EXPECT_EQ(p.cells.status_text.peek(), "");
  EXPECT_EQ(p.h.find(".checks button").text(), "Check links") << "the button comes back";
}

}  // namespace
}  // namespace quillary::editor::parts
