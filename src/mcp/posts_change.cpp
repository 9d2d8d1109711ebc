// The post tools that change a post or its plan entry: update_post, delete_post,
// set_date, schedule_post and publish_post.
#include <string>
#include <vector>

#include "api/files.hpp"
#include "api/media.hpp"
#include "api/publish.hpp"
#include "api/queue.hpp"
#include "frontmatter/frontmatter.hpp"
#include "kestrum/mcp/text.hpp"
#include "platform/text.hpp"
#include "library/sync.hpp"
#include "mcp/args.hpp"
#include "mcp/posts.hpp"
#include "plan/plan.hpp"
#include "platform/fs.hpp"
#include "state/app_config.hpp"
#include "state/names.hpp"
#include "state/posts.hpp"
#include "state/trust.hpp"

namespace quillary::mcp::posts {

namespace {

using platform::fail;

// What every changing tool reads first, in this order.
struct Common {
  stdfs::path site;
  state::ProjectConfig settings;
  std::string lang;
  std::string name;
  // Empty for a blog post; the tools below branch on this to choose between the blog and the
  // network calls.
  PostKind kind;
};

// Gathers what the five changing tools share and stops at the first error, so a wrong file name or
// language is reported before a wrong kind.
Result<Common> common(const Json& args) {
  auto asked = post_args(args);
  if (!asked) return std::move(asked).error();
  Common c{std::move(asked->site), std::move(asked->settings), std::move(asked->lang), std::move(asked->name), {}};
  auto k = kind(args);
  if (!k) return std::move(k).error();
  c.kind = *k;
  return c;
}

std::string label_of(state::Channel channel) { return std::string(channel.label()); }

// Reads the file again, so the count is of what is on disk after a change; 0 when it can't be
// read.
std::size_t file_words(const stdfs::path& site, const stdfs::path& path) {
  auto text = api::queue::read_post(site, path);
  return text ? words(*text) : 0;
}

}  // namespace

std::string post_url(const stdfs::path& site, const state::ProjectConfig& settings, std::string_view lang,
                     const stdfs::path& post) {
  // A file name needn't be valid UTF-8, while the address is text, so it is converted first. An
  // unreadable post still gets an address, worked out from empty text.
  std::string name = platform::text::lossy_utf8(post.filename().string());
  auto text = api::queue::read_post(site, post);
  return state::ProjectConfig::address(settings, lang, name, text ? *text : std::string());
}

// Replaces a draft's whole text or its body, sets a network post's media, or does both in one
// call. All arguments and the file itself are checked before the first write. A post that is
// already published takes media only, and only when it is a network's.
Outcome update_post(const Json& args) {
  auto c = common(args);
  if (!c) return std::move(c).error();
  auto list = media(args);
  if (!list) return std::move(list).error();
  const Json& content = arg(args, "content");
  const Json& body = arg(args, "body");
  // A content or body that isn't a string counts as not given. When both are strings, content wins
  // and body is ignored.
  bool has_text = content.is_string() || body.is_string();
  auto side = published(args);
  if (!side) return std::move(side).error();

  stdfs::path path;
  if (*side) {
    if (!c->kind) return fail("published blog posts aren't edited here");
    const std::string label = label_of(*c->kind);
    // The list is optional: none means the call named no media, while an empty list is still a
    // list and is passed on to set_media.
    if (has_text || !*list) return fail("a posted " + label + " post takes media only here");
    auto found = named_inside(c->site, folder(c->site, c->settings, c->lang, c->kind, true), c->name);
    if (found)
      if (auto out = state::trust::outside(c->site, *found)) return fail(out->message());
    std::error_code ec;
    if (!found || !stdfs::is_regular_file(*found, ec))
      return fail("no posted " + label + " post " + c->name + " in " + c->lang);
    path = *found;
  } else {
    auto draft = draft_path(c->site, c->settings, c->lang, c->kind, c->name);
    if (!draft) return std::move(draft).error();
    // Checked after draft_path, so for a blog post a wrong file name is reported before the
    // misplaced media.
    if (!c->kind && *list) return fail("media is for a network's posts (kind linkedin, x, instagram or tiktok)");
    path = *draft;
  }

  // Read before anything is written: it proves the file is there, and its front matter is what a
  // new body is put under.
  auto old = api::queue::read_post(c->site, path);
  if (!old) return fail("no draft " + c->name + " in " + c->lang);

  std::optional<std::string> next;
  if (content.is_string()) {
    const auto& whole = content.get_ref<const std::string&>();
    // Whole content replaces the front matter too, so text without any is refused; otherwise the
    // post would lose its title and date.
    if (!frontmatter::split(whole)) return fail("content is the whole file, front matter (--- or +++) first");
    next = whole;
  } else if (body.is_string()) {
    const auto& new_body = body.get_ref<const std::string&>();
    // Only the body changes and the head stays as it was. A head ending in --- and a body of two
    // line breaks and "Hi" give the head, one blank line and "Hi": the body's leading blanks are
    // dropped so that they don't add to the blank line put in here.
    if (auto head = split_front_matter(*old)) {
      next = *head + "\n\n" + std::string(platform::text::trim_unicode_start(new_body));
    } else {
      // The old file has no front matter to keep, so the new body becomes the whole file.
      next = new_body;
    }
  } else if (!*list) {
    // Reached only without text; with media alone, next stays empty and the write below is
    // skipped.
    return fail("give body, content or media");
  }

  if (next) {
    if (auto written = platform::fs::replace(path, *next, {.within = c->site}); !written) {
      // rfind with position 0 matches only at the start, so this asks whether the message already
      // begins with the path, which would otherwise appear twice.
      std::string cause = written.error().full();
      // The file helpers already name the file they failed on.
      if (cause.rfind(path.string(), 0) == 0) return fail(cause);
      return fail(path.string() + ": " + cause);
    }
  }

  Json out = Json::object();
  out["updated"] = path.string();
  // Media follow the text, so an error from set_media comes back when new text from the same call
  // is already written.
  if (c->kind && *list) {
    const std::vector<stdfs::path> files((*list)->begin(), (*list)->end());
    auto names = api::media::set_media(c->site, path, *c->kind, files);
    if (!names) return std::move(names).error();
    Json media_names = Json::array();
    for (const auto& n : *names) media_names.push_back(n);
    out["media"] = std::move(media_names);
    // The library hears of the files only once set_media has succeeded.
    library::attached(path, *c->kind, files);
  }
  out["words"] = file_words(c->site, path);
  return out;
}

// Deletes an unpublished post. draft_path looks in the drafts folder alone, so the name of a
// published post is refused here; the delete calls then find the file again from language and
// name.
Outcome delete_post(const Json& args) {
  auto c = common(args);
  if (!c) return std::move(c).error();
  auto draft = draft_path(c->site, c->settings, c->lang, c->kind, c->name);
  if (!draft) return std::move(draft).error();
  platform::Done done = c->kind ? api::queue::delete_social_queued(c->site, c->settings, *c->kind, c->lang, c->name)
                                : api::files::delete_queued(c->site, c->lang, c->name, c->settings);
  if (!done) return std::move(done).error();
  return Json::object({{"deleted", c->name}});
}

Outcome set_date(const Json& args) {
  auto c = common(args);
  if (!c) return std::move(c).error();
  // Absent, not a string and blank all end here, before the time is parsed. The date is
  // dereferenced further down without another check, so a call without one must not get past this
  // point.
  if (platform::text::trim_unicode(arg(args, "date").is_string() ? arg(args, "date").get_ref<const std::string&>()
                                                                 : std::string())
          .empty())
    return fail("date is required");
  auto date = when(args, "date");
  if (!date) return std::move(date).error();
  // Without a where in the call the published side is meant, unlike the tools here that work on
  // drafts alone.
  bool side = true;
  if (arg(args, "where").is_string()) {
    auto w = published(args);
    if (!w) return std::move(w).error();
    side = *w;
  }
  stdfs::path dir = folder(c->site, c->settings, c->lang, c->kind, side);
  stdfs::path path = dir / c->name;
  auto found = named_inside(c->site, dir, c->name);
  std::error_code ec;
  if (!found || !stdfs::is_regular_file(*found, ec))
    return fail("no post " + c->name + " there (" + path.string() + ")");
  auto done = api::queue::set_date(c->site, *found, c->kind.has_value(), **date, c->settings.front_matter);
  if (!done) return std::move(done).error();
  // The answer shows the date as the file now has it, read back after the change, not the text the
  // call gave; null when the front matter has none.
  auto text = api::queue::read_post(c->site, *found);
  auto value = frontmatter::text(frontmatter::fields(text ? *text : std::string()), "date");
  Json out = Json::object();
  out["date"] = value ? Json(*value) : Json(nullptr);
  out["post"] = found->string();
  return out;
}

// Sets when a draft is planned and, for a blog draft, its stage. Network drafts have no stage and
// must be given publish_at; a blog draft needs at least one of the two. The planned time in the
// answer is read back from the plan.
Outcome schedule(const Json& args) {
  auto c = common(args);
  if (!c) return std::move(c).error();
  auto draft = draft_path(c->site, c->settings, c->lang, c->kind, c->name);
  if (!draft) return std::move(draft).error();
  const Json& stage_arg = arg(args, "stage");
  const Json& at_arg = arg(args, "publish_at");

  // A planned time: none to clear, or the time normalised to "%Y-%m-%dT%H:%M".
  auto read_time = [&]() -> Result<std::optional<std::string>> {
    // The text is taken without a type check here: both callers test is_string first and must go
    // on doing so.
    std::string at(platform::text::trim_unicode(at_arg.get_ref<const std::string&>()));
    if (at.empty()) return std::optional<std::string>{};
    auto parsed = plan::parse_when(at);
    if (!parsed) return fail("publish_at is a local date and time like 2026-11-02T09:00, not " + at);
    return std::optional<std::string>{plan::format_when(*parsed)};
  };

  if (c->kind) {
    const std::string label = label_of(*c->kind);
    // Any stage but null is refused, whatever its type, so that the caller doesn't believe it was
    // stored.
    if (!stage_arg.is_null()) return fail(label + " drafts have no stage; give publish_at only");
    if (!at_arg.is_string()) return fail("give publish_at, or an empty string to unschedule");
    auto time = read_time();
    if (!time) return std::move(time).error();
    // An empty time clears the planned date; a full one sets it.
    auto done = plan::plan_social(c->site, *c->kind, c->lang, c->name, *time);
    if (!done) return std::move(done).error();
    auto now = plan::social_at(c->site, *c->kind, c->lang, c->name);
    Json out = Json::object();
    out["note"] = "Quillary can't post to " + label +
                  ": the date puts the draft on the calendar. Once it is posted, "
                  "publish_post with kind " +
                  std::string(c->kind->key()) + " records it.";
    out["post"] = c->name;
    out["publish_at"] = now ? Json(*now) : Json(nullptr);
    return out;
  }

  std::optional<plan::Stage> stage;
  if (stage_arg.is_string()) {
    const auto& s = stage_arg.get_ref<const std::string&>();
    stage = plan::Stage::from_key(s);
    if (!stage) return fail("stage is idea, draft or review, not " + s);
  }
  // Two levels of optional tell three cases apart. No publish_at leaves the outer one empty and
  // the planned time as it is; an empty string gives an outer value with nothing inside, which
  // clears the time; 2026-11-02T09:00 fills both and sets it.
  std::optional<std::optional<std::string>> time;
  if (at_arg.is_string()) {
    auto t = read_time();
    if (!t) return std::move(t).error();
    time = *t;
  }
  if (!stage && !time) return fail("give stage, publish_at, or both");
  // Only what the call gave is changed in the entry, so setting a stage keeps the planned time and
  // the other way round.
  auto done = plan::update(c->site, c->lang, c->name, [&](plan::Entry& entry) {
    if (stage) entry.stage = *stage;
    if (time) entry.publish_at = *time;
  });
  if (!done) return std::move(done).error();
  auto entry = plan::Plan::get(plan::Plan::load(c->site), c->lang, c->name);
  Json out = Json::object();
  out["post"] = c->name;
  out["publish_at"] = entry.publish_at ? Json(*entry.publish_at) : Json(nullptr);
  out["stage"] = std::string(entry.stage.key());
  return out;
}

// Publishes a draft. For a network post this records that the user has posted it, with its address
// if one is given; for a blog post it runs the checks, publishes, and explains in a note how the
// site's publish and deploy commands went.
Outcome publish(const Json& args) {
  auto c = common(args);
  if (!c) return std::move(c).error();
  auto at = when(args, "published_at");
  if (!at) return std::move(at).error();
  // The path isn't used further; the call is here for its refusals, before either kind is
  // published.
  auto draft = draft_path(c->site, c->settings, c->lang, c->kind, c->name);
  if (!draft) return std::move(draft).error();

  if (c->kind) {
    auto done = api::publish::publish_social_post(c->site, c->settings, *c->kind, c->lang, c->name, *at);
    if (!done) return std::move(done).error();
    // The recorded post is addressed by the same file name, now in the published folder.
    stdfs::path target = folder(c->site, c->settings, c->lang, c->kind, true) / c->name;
    Json out = Json::object();
    out["published"] = target.string();
    std::string url = trimmed(args, "url");
    // An address that isn't a post's is left out without an error: the post stays published, and
    // url is missing from the answer.
    if (state::is_post_url(url)) {
      auto stored = api::queue::set_url(c->site, target, url);
      if (!stored) return std::move(stored).error();
      out["url"] = url;
    }
    return out;
  }

  // force skips the checks altogether. A draft that find_draft doesn't return isn't checked
  // either, and publish_post decides what becomes of it.
  if (!flag(args, "force")) {
    if (auto post = state::posts::find_draft(c->site, c->lang, c->name)) {
      std::string held = api::publish::held_back(*post, c->site, c->settings);
      // Empty text means that nothing holds the post back.
      if (!held.empty())
        return fail("not published, its checks found problems: " + held +
                    " Fix them, or pass force: true if the user wants it out anyway.");
    }
  }

  auto done = api::publish::publish_post(c->site, c->lang, c->name, c->settings, *at);
  if (!done) return std::move(done).error();
  std::string note;
  // No publish result means the site has no such command. A command that wasn't allowed leaves its
  // reason in output, worded to finish the sentence; one that ran and failed is named with its
  // output. In each of these cases the post itself is already published, so the tool answers with
  // a note, not an error.
  if (!done->publish) {
    note = "The site has no publish command; the post goes live with the site's next build and deploy.";
  } else if (!done->publish->allowed) {
    note = "The post is published, but " + done->publish->output + ".";
  } else if (done->publish->ok) {
    note = done->publish->command + " ran; the post goes live with the site's next deploy.";
  } else {
    note = "The post is published, but " + done->publish->command + " failed: " + done->publish->output;
  }
  // A deploy that failed leaves the post unseen on the site: the assistant must know.
  if (done->deploy && !done->deploy->allowed) note += " The deploy command " + done->deploy->output + ".";
  else if (done->deploy && !done->deploy->ok)
    note += " The deploy command " + done->deploy->command + " failed: " + done->deploy->output;
  Json out = Json::object();
  out["note"] = note;
  out["published"] = done->file.string();
  out["url"] = state::ProjectConfig::post_url_of(c->settings, c->lang, c->name);
  return out;
}

}  // namespace quillary::mcp::posts
