#include "screens/layout/publish_due.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "plan/plan.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/timer.hpp"
#include "screens/layout/in_flight.hpp"
#include "state/names.hpp"

namespace quillary::screens {

std::vector<state::SocialPost> social_due(const state::ProjectPosts& posts, const plan::LocalDateTime& now) {
  std::vector<state::SocialPost> out;
  for (const auto& lang : posts.languages) {
    for (auto channel : state::kChannels) {
      const auto* shelf = posts.social_shelf(channel, lang);
      if (shelf == nullptr) continue;
      for (const auto& post : shelf->unpublished) {
        if (!post.publish_at) continue;
        auto when = plan::When::parse(*post.publish_at);
        if (when && layout::is_due(*when, now)) out.push_back(post);
      }
    }
  }
  return out;
}

}  // namespace quillary::screens

namespace quillary::screens::layout {

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

std::string open_site(const PublishDueCells& c) { return c.settings.peek().project_path.value_or(""); }

// The posts announced while the loop lives, by path.
using Announced = std::set<std::string>;

// The line for the due social posts not announced yet, which it marks as announced; empty when none.
std::string announce_fresh(const state::ProjectPosts& posts, Announced& announced) {
  std::vector<state::SocialPost> fresh;
  for (auto& post : social_due(posts, platform::dates::now_local()))
    if (announced.insert(post.path.string()).second) fresh.push_back(std::move(post));
  return announcement(fresh);
}

platform::rt::Task<> publish_due_loop(PublishDueCells c, DuePassObserver on_pass,
                                      std::shared_ptr<Announced> announced) {
  std::set<std::string> asked;
  for (bool first = true;; first = false) {
    if (!first) co_await platform::rt::sleep(kPublishDueInterval);

    // Every line of the pass stays: a later site's success never hides an earlier failure.
    std::vector<std::string> lines;
    if (auto line = announce_fresh(c.posts.peek(), *announced); !line.empty()) {
      lines.push_back(std::move(line));
      c.status.set(joined(lines));
    }

    const auto sites = state::AppConfig::sites(c.settings.peek());
    const std::string open = open_site(c);
    for (const auto& site : sites) {
      const bool is_open = !open.empty() && site == open;
      SiteRun run;
      try {
        auto job = platform::rt::blocking([site, is_open] { return run_site(site, is_open); });
        run = co_await std::move(job);
      } catch (...) {
        continue;  // ended abnormally: nothing to show for this site
      }
      const bool still_open = open_site(c) == open;
      if (!run.outcomes.empty()) {
        // What was published is told even when another site was opened meanwhile; the prefix then names it.
        const bool shown_as_open = is_open && still_open;
        // The open site's skipped commands are asked about in the window, so its line doesn't send the user there.
        auto mine = due_lines(shown_as_open ? "" : state::site_label(site) + ": ", run.outcomes,
                              shown_as_open && !run.ask.empty());
        lines.insert(lines.end(), mine.begin(), mine.end());
        c.status.set(joined(lines));
        // The posts of one site never land in another's cell.
        if (shown_as_open && run.posts) c.posts.update([&](state::ProjectPosts& v) { std::swap(v, *run.posts); });
        // The open site's skipped commands are asked about, each text once while the loop lives.
        if (shown_as_open && !run.ask.empty() && !c.ask.peek()) {
          bool fresh_ask = false;
          for (const auto& command : run.ask) fresh_ask = asked.insert(site + "\n" + command).second || fresh_ask;
          if (fresh_ask) c.ask.set(CommandAsk{site, run.ask});
        }
      }
      if (!still_open) break;  // the rest waits for the next pass, which reads the sites afresh
    }
    if (on_pass) on_pass();
  }
}

}  // namespace

bool is_due(const plan::When& when, const plan::LocalDateTime& now) {
  if (when.is_date()) return when.day() <= now.date;
  return when.start() <= now;
}

std::string announcement(const std::vector<state::SocialPost>& fresh) {
  if (fresh.empty()) return "";
  const auto& first = fresh.front();
  std::string more = fresh.size() > 1 ? " (and " + std::to_string(fresh.size() - 1) + " more)" : "";
  return "Time to post on " + std::string(first.channel.label()) + ": " + first.topic + more +
         ". Post now is in its preview.";
}

std::vector<std::string> due_lines(std::string_view prefix, const std::vector<api::publish::DueOutcome>& outcomes,
                                   bool asked_here) {
  std::vector<std::string> out;
  for (const auto& [name, result] : outcomes) {
    if (result) {
      out.push_back(std::string(prefix) + "Scheduled: " + api::publish::Published::summary(*result, asked_here));
    } else {
      out.push_back(std::string(prefix) + "Scheduled " + name + " couldn't be published: " + result.error().full());
    }
  }
  return out;
}

SiteRun run_site(const std::string& site, bool reload, const api::publish::Options& options) {
  SiteRun run;
  api::publish::Options at = options;
  // One moment for choosing the posts to claim and for publishing them, so that no unclaimed post goes out.
  if (!at.now) at.now = platform::dates::now_local();
  std::vector<std::string> keys;
  for (const auto& [lang, name] : plan::Plan::due(plan::Plan::load(site), *at.now))
    keys.push_back(plan::post_key(lang, name));
  if (keys.empty()) return run;
  auto claim = claim_publish(site, keys);
  if (!claim) {
    run.busy = true;
    return run;
  }
  // The site's commands keep their time limit (Options::command_limit), so a hung one ends.
  run.outcomes = api::publish::publish_due(site, at);
  claim->release();
  const auto settings = state::ProjectConfig::load(site);
  for (const auto& [key, outcome] : run.outcomes) {
    if (!outcome) continue;
    for (auto& command : skipped_commands(site, settings, *outcome))
      if (std::find(run.ask.begin(), run.ask.end(), command) == run.ask.end()) run.ask.push_back(std::move(command));
  }
  if (reload && !run.outcomes.empty()) run.posts = state::posts::load_posts(site);
  return run;
}

void use_publish_due(ui::Scope& s, PublishDueCells cells, DuePassObserver on_pass) {
  auto announced = s.cell_with([] { return std::make_shared<Announced>(); }).peek();
  // The first pass may run before the posts are read: what is due is announced as soon as they arrive.
  s.effect([posts = cells.posts, status = cells.status, announced] {
    if (auto line = announce_fresh(posts.get(), *announced); !line.empty()) status.set(line);
  });
  s.spawn([cells = std::move(cells), on_pass = std::move(on_pass), announced] {
    return publish_due_loop(cells, on_pass, announced);
  });
}

}  // namespace quillary::screens::layout
