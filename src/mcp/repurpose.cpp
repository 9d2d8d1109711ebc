/*
 * Runs in two stages: read_ask turns the raw arguments into a checked Ask, and plan_and_save sends
 * it to the model, saves the drafts and builds the answer. Every argument check and the transcript
 * read happen in the first stage, so a bad call ends before a model request is made. Errors travel
 * as failed results, and the first one becomes the tool's answer. The Ask is moved from stage to
 * stage, so the second owns all it needs while it is suspended.
 */
#include "mcp/repurpose.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "kestrum/mcp/text.hpp"
#include "platform/text.hpp"
#include "mcp/args.hpp"
#include "mcp/dispatch.hpp"
#include "api/generate.hpp"
#include "platform/fs.hpp"
#include "repurpose/run.hpp"
#include "repurpose/transcript.hpp"
#include "state/app_config.hpp"

namespace quillary::mcp::repurpose {

using platform::fail;
using platform::Result;
using platform::rt::Task;

namespace {

// The extension without its dot and in lower case, so Talk.SRT gives srt; a path without an
// extension gives an empty string, which matches no kind in the list below.
std::string extension_of(const stdfs::path& p) {
  std::string ext = p.extension().string();
  return ext.empty() ? ext : platform::text::lower_ascii(ext.substr(1));
}

// The error_code overload makes a missing or unreachable path count as no file instead of
// throwing. Symbolic links are followed, so a link to a regular file passes.
bool is_file(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::is_regular_file(p, ec);
}

// A transcript file is read only when it looks like one, is of a sensible size
// and lies inside the site or beside the recording: the path comes from outside
// and could otherwise name any file the user can read.
Result<std::string> read_transcript(const stdfs::path& path, const stdfs::path& site, const stdfs::path& recording) {
  static constexpr std::array<std::string_view, 4> kinds = {"srt", "vtt", "txt", "md"};
  std::string ext = extension_of(path);
  if (std::find(kinds.begin(), kinds.end(), ext) == kinds.end())
    return fail(path.string() + " is not a transcript file (.srt, .vtt, .txt or .md)");
  // From here on the file is reached through the path this check returns, while messages keep the
  // path the caller gave.
  auto real = quillary::repurpose::placed_transcript(path, site, recording);
  if (!real) return std::move(real).error();
  std::error_code ec;
  // A size that can't be read is not an error at this point, because the read below is given the
  // same cap. A file of exactly the cap is accepted; one byte more is refused.
  auto size = stdfs::file_size(*real, ec);
  if (!ec && size > TRANSCRIPT_CAP) return fail(path.string() + " is too large for a transcript (more than 8 MB)");
  // Opened without following a link swapped in since, and never blocking on a pipe.
  auto bytes = platform::fs::read_regular(*real, TRANSCRIPT_CAP);
  if (!bytes) return std::move(bytes).error().context("couldn't read the transcript " + path.string());
  return bytes;
}

}  // namespace

// The settings are loaded right after the site because later steps lean on them: the language
// check, the blog default and the default networks.
Result<Ask> read_ask(const Json& args) {
  auto site = project_path(args);
  if (!site) return std::move(site).error();
  Ask ask{*site, state::ProjectConfig::load(*site)};
  auto lang = language(args, ask.settings);
  if (!lang) return std::move(lang).error();
  ask.lang = *lang;
  auto media = text(args, "media");
  if (!media) return std::move(media).error();
  ask.media = *media;
  stdfs::path recording(ask.media);
  // A relative path would depend on the server's working directory, which the caller can't know,
  // so it is refused even when such a file exists.
  if (!recording.is_absolute() || !is_file(recording)) return fail(ask.media + " is not a file (an absolute path)");
  if (!quillary::repurpose::is_media(recording))
    return fail(ask.media + " is not a video or audio file (mp4, mov, m4v, webm, mkv, mp3, wav, m4a, aac, flac, ogg)");

  // The transcript has three sources in falling priority: text given in the call, a named file,
  // then a file beside the recording. When text is given, transcript_file is not looked at, so a
  // wrong path there goes unreported.
  std::string given = trimmed(args, "transcript");
  std::string file = trimmed(args, "transcript_file");
  if (!given.empty()) {
    ask.transcript = given;
  } else if (!file.empty()) {
    stdfs::path p(file);
    if (!p.is_absolute() || !is_file(p)) return fail(file + " is not a file (an absolute path)");
    auto read = read_transcript(p, ask.site, recording);
    if (!read) return std::move(read).error();
    ask.transcript = *read;
  } else {
    std::optional<stdfs::path> beside;
    // Swaps the recording's extension, so /a/talk.mp4 is tried as /a/talk.srt, then .vtt, then
    // .txt. The first that exists wins, which puts the two subtitle formats ahead of plain text.
    for (const char* ext : {"srt", "vtt", "txt"}) {
      stdfs::path candidate = recording;
      candidate.replace_extension(ext);
      if (candidate != recording && is_file(candidate)) {
        beside = candidate;
        break;
      }
    }
    if (!beside) {
      stdfs::path srt = recording;
      srt.replace_extension("srt");
      return fail("repurpose needs the recording's transcript: pass transcript (its text) or transcript_file, or put " +
                  srt.string() + " beside it. Quillary doesn't transcribe recordings");
    }
    // A file found beside the recording goes through the same checks as a named one, so the size
    // limit holds for both.
    auto read = read_transcript(*beside, ask.site, recording);
    if (!read) return std::move(read).error();
    ask.transcript = *read;
  }
  // Any text that is not blank gives cues or plain text; only a blank one is empty.
  if (platform::text::trim_unicode(ask.transcript).empty()) return fail("the transcript is empty");

  // A title that is missing or not a string is no error; it stays empty.
  if (const Json& title = arg(args, "title"); title.is_string()) ask.title = title.get<std::string>();

  const Json& clips = arg(args, "clips");
  // Only non-negative whole numbers get in here; -1, 4.5 or "4" skip the block and keep the
  // default of 5, while 2 and 9 are refused. Unsigned values are read as unsigned so that a huge
  // one isn't squeezed through a signed type, and the range check comes before the cast to int, so
  // the cast can't overflow.
  if (clips.is_number_unsigned() || (clips.is_number_integer() && clips.get<std::int64_t>() >= 0)) {
    std::uint64_t n = clips.is_number_unsigned() ? clips.get<std::uint64_t>()
                                                 : static_cast<std::uint64_t>(clips.get<std::int64_t>());
    if (n < 3 || n > 8) return fail("clips is 3 to 8, not " + std::to_string(n));
    ask.clips = static_cast<int>(n);
  }

  const Json& blog = arg(args, "blog");
  if (blog.is_string()) {
    const auto& b = blog.get_ref<const std::string&>();
    if (b != "draft" && b != "outline" && b != "none") return fail("blog is draft, outline or none, not " + b);
    // A folder without a blog accepts only an explicit none; leaving the argument out also gives
    // none there, through the default below.
    if (b != "none" && !ask.settings.blog) return fail("this folder keeps social posts only: pass blog: none");
    ask.blog = b;
  } else {
    ask.blog = ask.settings.blog ? "draft" : "none";
  }

  const Json& networks = arg(args, "networks");
  // An array replaces the site's networks entirely, so an empty one means no networks, while a
  // missing or non-array value falls back to the settings.
  if (networks.is_array()) {
    for (const auto& element : networks) {
      std::string key = element.is_string() ? element.get<std::string>() : std::string();
      auto channel = state::Channel::from_key(key);
      if (!channel) return fail("networks are linkedin, x, instagram or tiktok, not " + key);
      // Repeats are dropped and the first position kept: x, linkedin, x becomes x, linkedin.
      if (std::find(ask.networks.begin(), ask.networks.end(), *channel) == ask.networks.end())
        ask.networks.push_back(*channel);
    }
  } else {
    ask.networks = state::ProjectConfig::networks(ask.settings);
  }
  return ask;
}

// Takes the Ask by value so that it lives in the coroutine's frame; the settings are passed to the
// model step and used again for saving after the wait.
Task<Outcome> plan_and_save(Ask ask) {
  namespace rp = quillary::repurpose;
  rp::Request request;
  request.media = ask.media;
  request.transcript = rp::Transcript::parse(ask.transcript);
  request.lang = ask.lang;
  request.title = ask.title;
  request.networks = ask.networks;
  request.clips = static_cast<std::size_t>(ask.clips);
  request.blog = rp::BlogKind::from_key(ask.blog).value_or(rp::BlogKind::none);
  // Checks the parsed form, since the earlier check only saw that the raw text wasn't blank.
  if (request.transcript.empty()) co_return fail("the transcript is empty");

  auto generating = rp::generate(request, ask.settings, state::AppConfig::load().provider,
                                 api::generate::gateway_key());
  auto generated = co_await std::move(generating);
  if (!generated) co_return std::move(generated).error();
  // The plan is a reference into generated, which therefore has to stay alive and unmoved until
  // the answer is built; only its notes are moved out.
  const rp::Plan& plan = generated->plan;
  std::vector<std::string> notes = std::move(generated->notes);

  // On a failure the drafts written so far stay; the error counts them.
  auto saved = rp::save(ask.site, ask.settings, request, plan);
  if (!saved) co_return std::move(saved).error();
  if (!request.transcript.timed() && !plan.clips.empty())
    notes.push_back("the transcript has no timestamps: each clip gives the words it starts on, not its times");

  Json drafts = Json::array();
  for (const auto& draft : *saved) {
    Json row = Json::object();
    row["clip"] = nullptr;
    // A draft with no clip, or with an index past the plan's clips, keeps the null set above.
    if (draft.clip && *draft.clip < plan.clips.size()) {
      const rp::Clip& clip = plan.clips[*draft.clip];
      Json where = Json::object();
      // Times are given only when both ends are known; with just one of them the clip is located
      // by its quote instead.
      if (clip.start && clip.end) {
        where["start"] = *clip.start;
        where["end"] = *clip.end;
      } else {
        where["quote"] = clip.quote;
      }
      row["clip"] = std::move(where);
    }
    // File names on disk can hold any bytes, but JSON text has to be valid UTF-8.
    row["filename"] = platform::text::lossy_utf8(draft.path.filename().string());
    // A draft without a kind is the blog post; the others carry their own key.
    row["kind"] = draft.kind ? std::string(draft.kind->key()) : std::string("blog");
    row["topic"] = draft.topic;
    drafts.push_back(std::move(row));
  }
  Json out = Json::object();
  out["drafts"] = std::move(drafts);
  out["lang"] = ask.lang;
  // The note key appears only when there is something to say, with the notes joined by semicolons,
  // whereas slides below is present even when empty, as null.
  if (!notes.empty()) {
    std::string joined;
    for (const auto& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    out["note"] = joined;
  }
  if (plan.slides.empty()) {
    out["slides"] = nullptr;
  } else {
    Json slides = Json::array();
    for (const auto& slide : plan.slides) slides.push_back(slide);
    out["slides"] = std::move(slides);
  }
  out["title"] = plan.title;
  co_return out;
}

// Owns its arguments for the same reason, as a caller's reference might not outlive the first
// suspension.
Task<Outcome> repurpose(Json args) {
  auto ask = read_ask(args);
  if (!ask) co_return std::move(ask).error();
  auto work = plan_and_save(std::move(*ask));
  Outcome outcome = co_await std::move(work);
  co_return outcome;
}

}  // namespace quillary::mcp::repurpose
