/*
 * Carries a recording's transcript through to saved drafts, and picks up requests that another app
 * leaves in a file. run reads the settings and transcript on the pool, awaits generate for the
 * model's plan, then saves it on the pool again; the first error ends the run. generate goes from
 * prompt to reply to parsed and tidied plan, gathering notes on the way. The window functions turn
 * a run's result into an outcome and read the handoff file.
 */
#include "repurpose/run.hpp"

#include <sys/stat.h>

#include <exception>
#include <system_error>

#include <kestrum/handoff.hpp>

#include "api/generate.hpp"
#include "platform/fs.hpp"
#include "platform/json.hpp"
#include "platform/rt/pool.hpp"
#include "repurpose/tidy.hpp"
#include "repurpose/transcript.hpp"

namespace quillary::repurpose {

using platform::Error;
using platform::Result;

std::string long_transcript_note() {
  return "the transcript is long: only its first " + std::to_string(kTranscriptLimit) + " characters were read";
}

// The parameters are taken by value because the coroutine can outlive the caller's own objects,
// and references could dangle across the co_await.
platform::rt::Task<Result<Generated>> generate(Request request, state::ProjectConfig settings,
                                               state::LlmProvider provider, std::string key) {
  if (request.transcript.empty()) co_return Error("the transcript is empty");
  Prompt texts = prompt(request, settings);
  // Named, not temporaries inside the co_await: g++ 12 destroys those twice.
  auto task = api::generate::call(std::move(provider), std::move(key), std::move(texts.system), std::move(texts.user));
  auto reply = co_await std::move(task);
  if (!reply) co_return std::move(reply).error();
  auto plan = parse_plan(*reply);
  if (!plan) co_return std::move(plan).error();
  Tidied tidied = tidy(std::move(*plan), request);
  Generated out{std::move(tidied.plan), {}};
  // The note on the cut goes first, ahead of those from tidying.
  if (texts.cut) out.notes.push_back(long_transcript_note());
  out.notes.insert(out.notes.end(), tidied.notes.begin(), tidied.notes.end());
  co_return out;
}

namespace {

struct Prepared {
  state::LlmProvider provider;
  std::string key;
  state::ProjectConfig settings;
  Transcript transcript;
};

// Everything a run reads before it asks the gateway: files and the secret store.
Result<Prepared> prepare(const RunInput& input) {
  Prepared out;
  out.provider = state::AppConfig::load().provider;
  out.key = api::generate::gateway_key();
  // A transcript file wins over pasted text, and if it can't be read the run fails instead of
  // falling back to the paste.
  if (input.transcript_file) {
    auto transcript = Transcript::read(*input.transcript_file);
    if (!transcript) return std::move(transcript).error();
    out.transcript = std::move(*transcript);
  } else {
    out.transcript = Transcript::parse(input.pasted);
  }
  out.settings = state::ProjectConfig::load(input.site);
  return out;
}

// Runs fn, which may block, on the pool and resumes with its result. An exception becomes an
// Error, so fn must return a type that an Error converts to, such as Result.
template <class F>
auto on_pool(F fn) -> platform::rt::Task<decltype(fn())> {
  try {
    auto work = platform::rt::blocking(std::move(fn));
    auto result = co_await std::move(work);
    co_return result;
  } catch (const std::exception& e) {
    co_return Error(e.what());
  }
}

}  // namespace

platform::rt::Task<Result<Ran>> run(RunInput input) {
  if (input.site.empty()) co_return Error("no site is open");
  // The lambda holds its own copy of input, which is still needed to fill the request below.
  auto preparing = on_pool([input] { return prepare(input); });
  auto prepared = co_await std::move(preparing);
  if (!prepared) co_return std::move(prepared).error();

  Request request;
  request.media = input.media;
  request.transcript = std::move(prepared->transcript);
  request.lang = input.lang;
  request.title = input.title;
  request.networks = input.networks;
  request.clips = input.clips;
  request.blog = input.blog;

  // Passed as copies, since request and the settings are used again for saving.
  auto generating = generate(request, prepared->settings, prepared->provider, prepared->key);
  auto generated = co_await std::move(generating);
  if (!generated) co_return std::move(generated).error();

  auto saving = on_pool([site = input.site, settings = prepared->settings, request, plan = generated->plan] {
    return save(site, settings, request, plan);
  });
  auto saved = co_await std::move(saving);
  if (!saved) co_return std::move(saved).error();
  co_return Ran{std::move(*saved), std::move(generated->notes)};
}

}  // namespace quillary::repurpose

namespace quillary::repurpose::window {

Outcome outcome_of(const platform::Result<Ran>& ran) {
  if (!ran) return Failed{ran.error().full()};
  return Done{ran->saved, ran->notes};
}

std::string status_text(std::size_t drafts) { return "Repurposed: " + std::to_string(drafts) + " drafts queued."; }

std::optional<Handoff> read_handoff(std::string_view text, std::uint64_t now) {
  auto parsed = platform::json::parse(text);
  if (!parsed) return std::nullopt;
  const auto& value = parsed->value;
  if (!value.is_object()) return std::nullopt;

  // Without a usable "at" the age stays at now itself, as if the handoff was written at time zero.
  std::uint64_t age = now;
  if (auto at = value.find("at"); at != value.end()) {
    std::optional<std::uint64_t> written;
    if (at->is_number_unsigned()) {
      written = at->get<std::uint64_t>();
    } else if (at->is_number_integer() && at->get<std::int64_t>() >= 0) {
      written = static_cast<std::uint64_t>(at->get<std::int64_t>());
    }
    // The subtraction is unsigned, so a time ahead of now must be caught first: with now at 1000,
    // 940 gives 60 and 1005 gives 0 instead of wrapping round.
    if (written) age = *written > now ? 0 : now - *written;
  }
  if (age > ::kestrum::handoff::max_age_seconds) return std::nullopt;

  // Media is the one required member, and without a usable path there is no handoff; transcript
  // and title are optional.
  auto media = value.find("media");
  if (media == value.end() || !media->is_string()) return std::nullopt;
  std::filesystem::path media_path(media->get<std::string>());
  if (!media_path.is_absolute() || !is_media(media_path)) return std::nullopt;

  Handoff handoff{media_path, std::nullopt, {}};
  if (auto transcript = value.find("transcript"); transcript != value.end() && transcript->is_string()) {
    std::filesystem::path path(transcript->get<std::string>());
    // A relative path is dropped, but the handoff still goes through without its transcript.
    if (path.is_absolute()) handoff.transcript = path;
  }
  if (auto title = value.find("title"); title != value.end() && title->is_string())
    handoff.title = title->get<std::string>();
  return handoff;
}

std::optional<Handoff> take_handoff_at(const std::filesystem::path& path, std::uint64_t now) {
  auto text = platform::fs::read_text(path);
  if (!text) return std::nullopt;
  if (!platform::json::parse(*text)) {
    // The sibling app writes the file in place: one caught mid-write is left
    // for the next pass instead of being thrown away.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      auto changed = static_cast<std::int64_t>(info.st_mtime);
      // A modification time ahead of now gives a negative difference and also counts as
      // unfinished. Older broken text, or a failed stat, falls through to the removal.
      if (static_cast<std::int64_t>(now) - changed < kUnfinishedSeconds) return std::nullopt;
    }
  }
  std::error_code ignored;
  // Removed before its content is checked, so a stale or unusable handoff is cleared as well. The
  // text is already in memory, and a failed removal doesn't stop its use.
  std::filesystem::remove(path, ignored);
  return read_handoff(*text, now);
}

std::optional<Handoff> take_handoff() {
  auto path = ::kestrum::handoff::path("quillary", "repurpose");
  if (!path) return std::nullopt;
  return take_handoff_at(*path, ::kestrum::handoff::now_seconds());
}

}  // namespace quillary::repurpose::window
