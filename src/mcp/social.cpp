// The four network queue tools: one handler, told the network.
#include <string>
#include <vector>

#include "api/media.hpp"
#include "api/publish.hpp"
#include "api/queue.hpp"
#include "kestrum/mcp/text.hpp"
#include "platform/text.hpp"
#include "library/sync.hpp"
#include "mcp/args.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/gateway.hpp"
#include "mcp/social.hpp"
#include "state/names.hpp"

namespace quillary::mcp::posts {

using platform::fail;
using platform::rt::Task;

// Gives advice and refuses nothing: a post over a limit is still queued, and the caller adds these
// notes to the answer.
std::vector<std::string> social_notes(state::Channel channel, std::string_view body, std::size_t media_count) {
  std::vector<std::string> notes;
  const std::string label(channel.label());
  // Counts code points, not bytes, so an é stored as one code point counts as 1 although it takes
  // two bytes in UTF-8.
  std::size_t n = platform::text::count_code_points(body);
  // Reaching the limit exactly is fine: on X, 280 characters add no note and 281 do.
  auto length = [&](std::size_t limit, const char* extra) {
    if (n > limit)
      notes.push_back(std::to_string(n) + " characters: " + label + " takes " + std::to_string(limit) + extra);
  };
  // Used for Instagram and TikTok only; LinkedIn and X posts may be text alone.
  auto no_media = [&] {
    if (media_count == 0)
      notes.push_back("no media yet: " + label +
                      " shows no post without a photo or a video, so attach one with media, or the user adds it in "
                      "Quillary");
  };
  switch (channel) {
    case state::Channel::LinkedIn: length(3000, ""); break;
    case state::Channel::X: length(280, ", longer posts only with X Premium"); break;
    case state::Channel::Instagram: {
      length(2200, "");
      std::size_t tags = state::hashtags(body);
      if (tags > 5)
        notes.push_back(std::to_string(tags) + " hashtags: " + label +
                        " takes at most 5, the rest may be ignored or the post refused");
      no_media();
      break;
    }
    case state::Channel::TikTok:
      length(4000, "");
      no_media();
      break;
  }
  return notes;
}

// Works in a fixed order: get the text, given or generated, check the time and media, save the
// post, attach its media, and publish only if a time was given. The checks come before the save so
// that a bad argument leaves no file behind.
Task<Outcome> queue_social(Json args, state::Channel channel) {
  auto site = project_path(args);
  if (!site) co_return std::move(site).error();
  auto settings = state::ProjectConfig::load(*site);
  auto lang = language(args, settings);
  if (!lang) co_return std::move(lang).error();
  std::string topic = trimmed(args, "topic");
  std::string body = trimmed(args, "body");

  // A given body wins, and generate is then ignored. Generation has to be asked for explicitly, so
  // a forgotten body can't start a paid request.
  if (body.empty()) {
    if (!flag(args, "generate"))
      co_return fail("give body, or generate: true (with a topic and an angle) to have Quillary's model write it");
    if (topic.empty()) co_return fail("generate needs a topic");
    // The remaining arguments are checked before the paid request, so a bad
    // time or media list does not cost a post that is then thrown away.
    if (auto at = when(args, "published_at"); !at) co_return std::move(at).error();
    if (auto list = media(args); !list) co_return std::move(list).error();
    const Json& angle = arg(args, "angle");
    const Json& link = arg(args, "link");
    std::string angle_text = angle.is_string() ? angle.get<std::string>() : "";
    std::string link_text = link.is_string() ? link.get<std::string>() : "";
    auto writing = gateway::social_post(channel, settings, *lang, topic, angle_text, link_text);
    auto written = co_await std::move(writing);
    if (!written) co_return std::move(written).error();
    body = std::string(platform::text::trim_unicode(*written));
  }
  // Only a given body can arrive here without a topic, as generation has already insisted on one.
  if (topic.empty()) topic = topic_of(body);

  // For a generated post this repeats the earlier check, whose results ended with their if
  // statements; for a given body it is the first one.
  auto at = when(args, "published_at");
  if (!at) co_return std::move(at).error();
  auto list = media(args);
  if (!list) co_return std::move(list).error();
  // No media argument and an empty list both end up as an empty vector, so the steps below need no
  // special case.
  std::vector<std::string> paths = list->value_or(std::vector<std::string>{});

  // The post has to exist first, since its media is attached by the post's path.
  auto saved = api::queue::save_social_with(*site, settings, channel, *lang, topic, body, {});
  if (!saved) co_return std::move(saved).error();
  const stdfs::path file = *saved;

  const std::vector<stdfs::path> files(paths.begin(), paths.end());
  auto names = api::media::set_media(file, channel, files);
  if (!names) {
    // Takes the new post back out, so a retry after a media error doesn't leave two. The
    // error_code overload keeps a failed removal from throwing, and the media error is still the
    // one reported.
    std::error_code ec;
    stdfs::remove(file, ec);
    co_return std::move(names).error();
  }
  // Reached only once the media is in place, so the library isn't told of files that were refused.
  library::attached(file, channel, files);

  Json out = Json::object();
  // There are two layers here: at is the checked result, and *at is the optional time inside it.
  // Without a time the post just waits in the queue.
  if (!*at) {
    out["queued"] = file.string();
  } else {
    std::string name = platform::text::lossy_utf8(file.filename().string());
    auto posted = api::publish::publish_social_post(*site, settings, channel, *lang, name, **at);
    // The post is written and stays queued: say where, so a retry does not add another.
    if (!posted)
      co_return std::move(posted).error().context("the post was queued as " + file.string() +
                                                  " but not recorded as posted");
    // The path is put together from the folder and the file name, since the value held in posted
    // isn't used.
    out["published"] = (folder(*site, settings, *lang, channel, true) / name).string();
    out["date"] = (*at)->social_date();
  }
  Json media_names = Json::array();
  for (const auto& n : *names) media_names.push_back(n);
  // The same count the notes use, so the figure here and the one in a length note agree.
  out["characters"] = platform::text::count_code_points(body);
  out["media"] = std::move(media_names);
  out["words"] = words(body);
  // Uses the number of names set_media returned rather than the number of paths asked for.
  auto notes = social_notes(channel, body, names->size());
  if (!notes.empty()) {
    std::string joined;
    for (const auto& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    out["note"] = joined;
  }
  co_return out;
}

}  // namespace quillary::mcp::posts
