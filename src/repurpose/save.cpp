/*
 * Turns a tidied plan into draft files, one queue call per draft, and reports how far it got. save
 * owns the list of written drafts and hands it to save_into, which adds social drafts through
 * write_social and the blog draft itself, each only after its file is written. The list therefore
 * stays accurate when a later write fails. The first failed write ends the run and removes nothing
 * already queued. No length or hashtag limit is applied here, so the texts are expected to have
 * passed through tidy first.
 */
#include "repurpose/save.hpp"

#include <cstdio>

#include "api/queue.hpp"
#include "api/text.hpp"
#include "plan/plan.hpp"
#include "repurpose/tidy.hpp"

namespace quillary::repurpose {

using frontmatter::Field;
using state::Channel;
namespace text = api::text;

namespace {

std::string one_decimal(double seconds) {
  // The largest finite double has 309 digits before the point, so 400 bytes hold any finite value
  // with its sign, one decimal and the terminator.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.1f", seconds);
  return buffer;
}

std::string trimmed(std::string_view s) { return std::string(text::trim(s)); }

platform::Done write_social(const std::filesystem::path& site, const state::ProjectConfig& settings,
                            const Request& request, Channel channel, const std::string& topic, const std::string& body,
                            const api::queue::ExtraPairs& extra, std::optional<std::size_t> clip,
                            std::vector<Saved>& saved) {
  // A blank body counts as success with nothing written or recorded, so a missing text doesn't
  // stop the drafts after it.
  if (text::trim(body).empty()) return {};
  auto path = api::queue::save_social_with(site, settings, channel, request.lang, topic, body, extra);
  if (!path) return std::move(path).error();
  saved.push_back(Saved{channel, *path, topic, clip});
  return {};
}

}  // namespace

platform::Done save_into(const std::filesystem::path& site, const state::ProjectConfig& settings,
                         const Request& request, const Plan& plan, std::vector<Saved>& saved) {
  const std::string source = text::lossy(request.media);
  const std::string source_name = text::lossy(request.media.filename());
  const std::pair<std::string, Field> from{"repurposed_from", Field::Text{source}};

  // Clips go to one network only: with both wanted, TikTok gets them and Instagram gets just the
  // carousel below. tidy picks its caption channel in the same order; if the two differed,
  // captions would be fitted to the wrong network's limits.
  std::optional<Channel> clip_channel;
  if (request.wants(Channel::TikTok)) {
    clip_channel = Channel::TikTok;
  } else if (request.wants(Channel::Instagram)) {
    clip_channel = Channel::Instagram;
  }
  if (clip_channel) {
    for (std::size_t i = 0; i < plan.clips.size(); ++i) {
      const Clip& clip = plan.clips[i];
      // A clip is located by times only when it has both. One from 65 to 102.4 seconds is labelled
      // 1:05–1:42 and stores "65.0" and "102.4"; otherwise the quote serves as label and locator.
      bool times = clip.start && clip.end;
      std::string label = times ? clock(*clip.start) + "\xe2\x80\x93" + clock(*clip.end)
                                : "\xe2\x80\x9c" + short_text(clip.quote, 40) + "\xe2\x80\x9d";
      // The number comes from the position in the plan, so a clip skipped for a blank caption
      // leaves a gap instead of renumbering the rest.
      std::string topic = "Clip " + std::to_string(i + 1) + " \xc2\xb7 " + label + " \xc2\xb7 " +
                          short_text(clip.hook, 50);
      api::queue::ExtraPairs extra = {from, {"hook", Field::Text{trimmed(clip.hook)}}};
      if (times) {
        extra.emplace_back("clip_start", Field::Text{one_decimal(*clip.start)});
        extra.emplace_back("clip_end", Field::Text{one_decimal(*clip.end)});
      } else {
        extra.emplace_back("clip_quote", Field::Text{trimmed(clip.quote)});
      }
      if (auto st = write_social(site, settings, request, *clip_channel, topic, clip.caption, extra, i, saved); !st)
        return st;
    }
  }

  std::string title = short_text(plan.title, 60);
  if (request.wants(Channel::Instagram)) {
    api::queue::ExtraPairs extra = {from};
    // Slides travel as a field of the caption's draft, so a blank Instagram text means no carousel
    // draft at all.
    if (!plan.slides.empty()) extra.emplace_back("slides", Field::List{plan.slides});
    if (auto st = write_social(site, settings, request, Channel::Instagram, "Carousel \xc2\xb7 " + title,
                               plan.instagram, extra, std::nullopt, saved);
        !st)
      return st;
  }
  if (request.wants(Channel::LinkedIn)) {
    if (auto st = write_social(site, settings, request, Channel::LinkedIn, title, plan.linkedin, {from}, std::nullopt,
                               saved);
        !st)
      return st;
  }
  if (request.wants(Channel::X)) {
    if (auto st = write_social(site, settings, request, Channel::X, title, plan.x, {from}, std::nullopt, saved); !st)
      return st;
  }

  // The site must have blog settings as well as a draft in the plan; lacking either is not an
  // error.
  if (plan.blog && settings.blog) {
    const BlogDraft& blog = *plan.blog;
    std::string blog_title = trimmed(blog.title);
    if (blog_title.empty()) blog_title = trimmed(plan.title);
    std::string description = trimmed(blog.summary);
    if (description.empty()) description = trimmed(plan.summary);
    auto path = api::queue::save_to_queue(site, blog_title, description, request.lang, trimmed(blog.body), settings);
    if (!path) return std::move(path).error().context("the blog draft from " + source_name);
    if (request.blog == BlogKind::outline) {
      // The plan entry is named by the draft's path relative to the language's queue folder, with
      // forward slashes on every platform.
      auto queue = state::ProjectConfig::resolve_paths(settings, site, request.lang).first;
      auto relative = std::filesystem::path(*path).lexically_relative(queue);
      auto first = relative.begin();
      // An empty relative path, or one starting with "..", means the file is not below the queue,
      // and no entry is touched.
      if (!relative.empty() && first != relative.end() && *first != "..") {
        std::string name = text::lossy(relative);
        for (char& c : name)
          if (c == '\\') c = '/';
        (void)plan::update(site, request.lang, name, [](plan::Entry& entry) { entry.stage = plan::Stage::idea; });
      }
    }
    saved.push_back(Saved{std::nullopt, *path, blog_title, std::nullopt});
  }
  return {};
}

// An error with nothing written passes through unchanged; otherwise it gains the count of drafts,
// so the caller knows some files exist.
platform::Result<std::vector<Saved>> save(const std::filesystem::path& site, const state::ProjectConfig& settings,
                                          const Request& request, const Plan& plan) {
  std::vector<Saved> saved;
  auto status = save_into(site, settings, request, plan, saved);
  if (status) return saved;
  if (saved.empty()) return std::move(status).error();
  std::size_t n = saved.size();
  return std::move(status).error().context(std::to_string(n) + " draft" + (n == 1 ? " was" : "s were") +
                                           " queued before this");
}

}  // namespace quillary::repurpose
