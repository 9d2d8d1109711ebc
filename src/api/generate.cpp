/*
 * Builds chat-completion requests for the gateway, sends them and turns the answers into drafts of
 * blog posts, teasers and channel posts. Each `generate_*` coroutine builds a system and a user
 * text and awaits the shorter `call`, which adds the gateway settings and hands over to the longer
 * one. That one goes through `chat_request`, a send on `rt::blocking`, and `read_reply`, so
 * transport, status and JSON failures come back as a `Result` error. The teasers get a second
 * parse of the reply text, and LinkedIn and X posts a last pass through `place_link`. No state is
 * kept between calls: settings are read anew for each one, and the caller passes in the key.
 */
#include "api/generate.hpp"

#include <charconv>
#include <cstdlib>
#include <utility>

#include <kestrum/endpoints.hpp>
#include <kestrum/region.hpp>

#include "api/generate_links.hpp"
#include "api/text.hpp"
#include "platform/json.hpp"
#include "platform/rt/pool.hpp"
#include "platform/secrets.hpp"
#include "state/accounts_store.hpp"
#include "state/names.hpp"
#include "state/text.hpp"

namespace quillary::api::generate {

namespace net = platform::net;
using platform::Error;
using platform::Result;
using state::Channel;

namespace {

// A positive whole number of seconds from the environment, else `fallback`.
std::chrono::milliseconds seconds_setting(const char* variable, std::chrono::milliseconds fallback) {
  // The whole value must be a number from 1 to 86,400, which is one day. "45" gives 45,000 ms,
  // while "45s", "0", "-5" and an empty value give the fallback without any message. The
  // conversion to milliseconds is implicit in the return.
  const char* value = std::getenv(variable);
  if (value == nullptr) return fallback;
  std::string_view text(value);
  long long n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // `from_chars` stops at the first character that is no digit and still reports success, so the
  // test of `end` is what refuses "45s". A number too large for `long long` is caught through
  // `ec`.
  if (ec != std::errc() || end != text.data() + text.size() || n <= 0 || n > 86'400) return fallback;
  return std::chrono::seconds(n);
}

std::string trimmed(std::string_view s) { return std::string(state::text::trim(s)); }

}  // namespace

Gateway gateway() {
  Gateway g;
  // The default member values of `Gateway` serve as fallbacks, so an unset or malformed variable
  // leaves that limit as the struct declares it.
  g.base = ::kestrum::endpoints::gateway() + "/v1";
  g.connect_timeout = seconds_setting("QUILLARY_GATEWAY_CONNECT_SECONDS", g.connect_timeout);
  g.timeout = seconds_setting("QUILLARY_GATEWAY_TIMEOUT_SECONDS", g.timeout);
  return g;
}

std::string gateway_key() {
  // An empty variable counts as unset, so it does not hide a stored key.
  if (const char* env = std::getenv("TOVU_API_KEY"); env != nullptr && *env != '\0') return env;
  // A store that fails and a store without the item are treated alike: both fall through to the
  // file. The error is dropped here, and the caller sees at worst an empty key.
  if (auto got = state::secret_store().get(kKeyName); got && *got && !(*got)->empty()) return **got;
  platform::secrets::FileStore fallback(state::fallback_secrets_path(state::AppConfig::config_path()));
  if (auto got = fallback.get(kKeyName); got && *got) return **got;
  return {};
}

// The label ends up at the front of the error messages made by `read_reply`. An unknown region is
// no error here, because the request is still sent with that region.
std::string region_label(std::string_view region) {
  if (auto row = ::kestrum::region::find(region)) return std::string(row->label);
  return "tovu";
}

// Pure construction without any I/O, which leaves the sending to `call`. The provider's region
// goes out as the `model` field, and the texts become one system message followed by one user
// message.
net::Request chat_request(const Gateway& gateway, const state::LlmProvider& provider, std::string_view key,
                          std::string_view system, std::string_view user) {
  platform::json::Json body = {
      {"model", provider.region},
      {"messages", platform::json::Json::array({{{"role", "system"}, {"content", std::string(system)}},
                                                {{"role", "user"}, {"content", std::string(user)}}})},
      {"temperature", 0.75},
  };
  // The body is serialised here and the key copied into the header, so the request owns everything
  // it needs and can outlive the views passed in.
  net::Request request;
  request.method = "POST";
  request.url = gateway.base + "/chat/completions";
  request.headers = {
      {"Authorization", "Bearer " + std::string(key)},
      {"Content-Type", "application/json"},
      {"X-Client-App", "quillary"},
      {"X-Task", "text"},
  };
  request.body = platform::json::compact(body);
  request.timeout = gateway.timeout;
  request.connect_timeout = gateway.connect_timeout;
  // A redirect must never carry the key to another host.
  request.secret_headers = {"Authorization"};
  return request;
}

constexpr std::size_t kMostErrorChars = 300;

// Turns every outcome into either the reply text or an error that starts with the label. The order
// matters: transport failure first, then status, and only a 2xx body is parsed as JSON. An unknown
// region answered with 404 gives, for instance, "tovu error 404 Not Found: " and the start of the
// page.
Result<std::string> read_reply(std::string_view label, const Result<net::Response>& answer) {
  std::string name(label);
  if (!answer) return answer.error().context(name + " request failed");
  const net::Response& response = *answer;
  if (response.status < 200 || response.status > 299) {
    auto text = response.text();
    std::string status = std::to_string(response.status);
    // A status without a known phrase is shown as the bare number.
    if (auto phrase = net::reason_phrase(response.status); !phrase.empty()) status += " " + std::string(phrase);
    // An error page can be large and say anything: only its start goes into the message.
    const std::string page = text ? *text : std::string();
    return Error(name + " error " + status + ": " + std::string(api::text::first_chars(page, kMostErrorChars)));
  }
  auto parsed = platform::json::parse(response.body);
  if (!parsed) return parsed.error().context(name + " parse failed");
  const auto& value = parsed->value;
  // Walks to `choices[0].message.content` and checks the type at each step, since the JSON comes
  // from outside and may have any shape. Whatever breaks the path, such as an empty `choices` or a
  // null `content`, ends at the one error below. Later choices are ignored, and an empty string as
  // `content` is returned as a success.
  if (value.is_object()) {
    auto choices = value.find("choices");
    if (choices != value.end() && choices->is_array() && !choices->empty()) {
      const auto& first = (*choices)[0];
      if (first.is_object()) {
        auto message = first.find("message");
        if (message != first.end() && message->is_object()) {
          auto content = message->find("content");
          if (content != message->end() && content->is_string()) return content->get<std::string>();
        }
      }
    }
  }
  return Error("Empty " + name + " response");
}

// The parameters are taken by value because a coroutine keeps them in its frame, where they live
// on across the suspension. References or views could dangle by the time the work resumes.
platform::rt::Task<Result<std::string>> call(state::LlmProvider provider, std::string key, std::string system,
                                             std::string user) {
  // Named, not temporaries inside the co_await: g++ 12 destroys those twice.
  auto task = call(gateway(), std::move(provider), std::move(key), std::move(system), std::move(user));
  auto reply = co_await std::move(task);
  co_return reply;
}

platform::rt::Task<Result<std::string>> call(Gateway gateway, state::LlmProvider provider, std::string key,
                                             std::string system, std::string user) {
  std::string label = region_label(provider.region);
  net::Request request = chat_request(gateway, provider, key, system, user);
  // `net::send` blocks, so it runs through `rt::blocking` rather than in the coroutine itself. The
  // request is moved into the lambda, which then shares nothing with this frame.
  auto work = platform::rt::blocking([request = std::move(request)] { return net::send(request); });
  auto answer = co_await std::move(work);
  co_return read_reply(label, answer);
}

// ---- prompts ----

std::string write_in(std::string_view lang) { return "Write entirely in " + state::language_name(lang) + "."; }

// `rule` stays empty without a link, so the prompt then says nothing about one. LinkedIn and X get
// the address to write out, while the caption channels get it as subject matter with the order to
// leave it out. The link is trimmed the same way as in `generate_social_post`, so the model sees
// the exact address that `place_link` later looks for.
std::string social_prompt(Channel channel, std::string_view topic, std::string_view angle, std::string_view link) {
  std::string url = trimmed(link);
  std::string rule;
  if (!url.empty()) {
    if (channel == Channel::LinkedIn || channel == Channel::X) {
      rule = "Link: " + url +
             "\nPut this link exactly as given, on a line of its own near the end of the post. Plain text only: "
             "no markdown link, no angle brackets, no URL shortener, no other link.\n";
    } else {
      rule = "The post is about this page: " + url +
             "\nDo not put the address in the caption, where it can't be clicked: say the link is in the bio "
             "instead.\n";
    }
  }
  return "Write a " + std::string(channel.label()) + " post about: \"" + std::string(topic) +
         "\"\nAngle / key points: " + std::string(angle) + "\n" + rule +
         "\nOutput ONLY the post text, ready to publish (no markdown headers, no frontmatter).";
}

// The lengths and hashtag counts are requests to the model; no code here measures the reply
// against them. An empty site name becomes "the company", which keeps the sentences readable.
std::string social_system(const state::ProjectConfig& settings, Channel channel, std::string_view lang) {
  std::string company = settings.site_name.empty() ? "the company" : settings.site_name;
  std::string language = write_in(lang);
  switch (channel) {
    case Channel::LinkedIn:
      return "You write LinkedIn posts for " + company + "'s company page, promoting its products. " + language +
             " Professional but engaging tone, concrete value proposition, no corporate fluff. Max 3 hashtags. 4-8 "
             "short paragraphs/lines, easy to skim.";
    case Channel::X:
      return "You write posts on X for " + company + ". " + language +
             " Punchy and concrete, one idea, no corporate fluff. At most 2 hashtags. At most 270 characters in "
             "all, any link included.";
    case Channel::Instagram:
      return "You write Instagram captions for " + company + ". " + language +
             " The caption goes under a photo or a video: open with a line that makes people stop scrolling, then "
             "a few short lines, warm and concrete, no corporate fluff. A few emoji at most. End with at most 5 "
             "relevant hashtags on a line of their own: Instagram takes no more. At most 2,000 characters.";
    case Channel::TikTok:
      return "You write TikTok captions for " + company + ". " + language +
             " The caption goes under a video: short, casual and direct, a hook in the first line, one idea. End "
             "with 3 to 5 relevant hashtags. At most 300 characters.";
  }
  // Reached only with a value outside the four channels. Without a `default`, a compiler can warn
  // when a new channel has no case.
  return {};
}

// Accepts a bare JSON object or one wrapped in a code fence, because models add fences even when
// told not to. Both fields must be present and be strings; other members are ignored, and the
// first failure ends the reading.
Result<state::SocialPosts> read_social_posts(std::string_view reply) {
  static const std::string kFailed = "Failed to parse social posts JSON from LLM response";
  constexpr std::string_view fence = "```";
  std::string_view whole = state::text::trim(reply);
  std::string_view text = whole;
  bool opened = false;
  // The longer marker has to be tested first, since "```json" also starts with "```". With the
  // order reversed, the word "json" would stay in front of the object and the parse would fail.
  if (text.starts_with("```json")) {
    text.remove_prefix(7);
    opened = true;
  } else if (text.starts_with(fence)) {
    text.remove_prefix(3);
    opened = true;
  }
  if (opened) {
    if (text.ends_with(fence)) {
      text.remove_suffix(3);
    } else {
      // An opening fence without a closing one is not taken as a wrapper, so the parser gets the
      // whole trimmed reply and reports the error.
      text = whole;
    }
  }
  auto parsed = platform::json::parse(text);
  if (!parsed) return parsed.error().context(kFailed);
  const auto& value = parsed->value;
  if (!value.is_object()) return Error("invalid type: expected an object").context(kFailed);
  state::SocialPosts posts;
  // Pairs each JSON key with the struct member it fills, so both fields share one set of checks.
  // `linkedin` is tested first, so a reply lacking both names that one.
  for (auto [key, member] :
       {std::pair{"linkedin", &state::SocialPosts::linkedin}, std::pair{"twitter", &state::SocialPosts::twitter}}) {
    auto it = value.find(key);
    if (it == value.end()) return Error(std::string("missing field `") + key + "`").context(kFailed);
    if (!it->is_string())
      return Error(std::string("invalid type for `") + key + "`: expected a string").context(kFailed);
    posts.*member = it->get<std::string>();
  }
  return posts;
}

// The project's own system prompt comes first and the language order is appended to it. The reply
// is returned as the model wrote it, without trimming.
platform::rt::Task<Result<std::string>> generate_post(state::LlmProvider provider, std::string key,
                                                      state::ProjectConfig settings, std::string lang,
                                                      std::string title, std::string summary) {
  std::string system = settings.system_prompt + " " + write_in(lang);
  std::string user = "Write a blog post with this title: \"" + title + "\"\nSummary / angle: " + summary +
                     "\n\nOutput ONLY the markdown body (no frontmatter). Start directly with the first paragraph. "
                     "Structure: intro, 3-4 sections with ## headings, a conclusion. Aim for ~600-800 words.";
  auto task = call(std::move(provider), std::move(key), std::move(system), std::move(user));
  auto reply = co_await std::move(task);
  co_return reply;
}

platform::rt::Task<Result<state::SocialPosts>> generate_social_posts(state::LlmProvider provider, std::string key,
                                                                     std::string lang, std::string title,
                                                                     std::string summary, std::string url) {
  std::string system = "You generate social media posts to promote blog articles. " + write_in(lang) +
                       " Be concise, engaging, and professional. Do NOT use hashtags excessively \xe2\x80\x94 max 3 "
                       "for LinkedIn, max 2 for Twitter/X.";
  std::string user = "Generate social media teasers for this blog post:\nTitle: \"" + title +
                     "\"\nSummary: " + summary + "\nURL: " + url +
                     "\n\nReply with ONLY a JSON object (no markdown fences, no extra text):\n{\"linkedin\": "
                     "\"...\", \"twitter\": \"...\"}\n\nLinkedIn: 2-3 sentences, professional tone, include the URL "
                     "at the end.\nTwitter/X: max 250 chars (leave room for the URL), punchy, include the URL.";
  auto task = call(std::move(provider), std::move(key), std::move(system), std::move(user));
  auto reply = co_await std::move(task);
  // A failed call is passed on with its own message, so the parse error of `read_social_posts` is
  // kept for replies that did arrive.
  if (!reply) co_return std::move(reply).error();
  co_return read_social_posts(*reply);
}

platform::rt::Task<Result<std::string>> generate_social_post(state::LlmProvider provider, std::string key,
                                                             state::ProjectConfig settings, Channel channel,
                                                             std::string lang, std::string topic, std::string angle,
                                                             std::string link) {
  std::string system = social_system(settings, channel, lang);
  std::string user = social_prompt(channel, topic, angle, link);
  auto task = call(std::move(provider), std::move(key), std::move(system), std::move(user));
  auto reply = co_await std::move(task);
  if (!reply) co_return reply;
  std::string text = trimmed(*reply);
  // The model may drop or wrap the link despite the prompt, so the code settles it for the two
  // channels where it belongs in the text. With an empty link `place_link` returns the text
  // unchanged.
  if (channel == Channel::LinkedIn || channel == Channel::X) co_return place_link(text, trimmed(link));
  co_return text;
}

}  // namespace quillary::api::generate
