/*
 * Builds the request for each blog platform from the accounts, the article and any earlier copy,
 * sends it, and reads the platform's JSON answer back into a Copy. The request builders and the
 * answer readers touch neither network nor disk; transmit is the one place that sends. It blocks,
 * so the coroutines send and send_or_fallback run it on the pool. A builder and its reader belong
 * together: Hashnode's reader writes the draft address by which its builder later recognises a
 * draft, and Ghost's updates need values read from a fetched answer.
 */
#include "crosspost/requests.hpp"

#include <glib.h>

#include <limits>

#include "platform/crypto.hpp"
#include "platform/encoding.hpp"
#include "platform/markdown.hpp"
#include "platform/rt/pool.hpp"
#include "platform/ui/element.hpp"
#include "platform/text.hpp"

namespace quillary::crosspost {

namespace json = platform::json;
using json::Json;
using platform::fail;

namespace {

// Fails only when no response came back; the status is left for answer_json to judge.
platform::Result<platform::net::Response> transmit(const Client& client, const Request& request) {
  // Whatever is neither PUT nor GET goes out as POST.
  std::string method = request.method == "PUT" ? "PUT" : request.method == "GET" ? "GET" : "POST";
  auto net = net_request(client, method, request.url);
  for (const auto& [name, value] : request.headers) net.headers.push_back({name, value});
  // A GET carries no body, so the json member of a fetch request is not looked at.
  if (method != "GET") {
    net.headers.push_back({"Content-Type", "application/json"});
    net.body = json::compact(request.json);
  }
  auto response = platform::net::send(net);
  if (!response) return std::move(response).error().context(request.url + " couldn't be reached");
  return response;
}

}  // namespace

// Blocks until the answer is there; coroutines go through send instead.
platform::Result<Json> send_now(const Client& client, const Request& request) {
  auto response = transmit(client, request);
  if (!response) return std::move(response).error();
  return answer_json(*response);
}

// The body decides, not the status. An answer in JSON is final even with a status such as 401,
// since it shows that the API was reached. Any other body, such as an HTML page for a 404, means
// that the pretty address doesn't lead to the API, and the fallback is sent. A failure to connect
// is returned without a second try.
platform::rt::Task<platform::Result<Json>> send_or_fallback(Client client, Request pretty, Request fallback) {
  auto job = [c = std::move(client), p = std::move(pretty), f = std::move(fallback)]() -> platform::Result<Json> {
    auto response = transmit(c, p);
    if (!response) return std::move(response).error();
    auto text = response->text();
    if (text && platform::json::parse(*text)) return answer_json(*response);
    return send_now(c, f);
  };
  auto answer = co_await platform::rt::blocking(std::move(job));
  co_return answer;
}

// Client and request are taken by value and moved into the job, so the job owns what it uses on
// the pool's thread.
platform::rt::Task<platform::Result<Json>> send(Client client, Request request) {
  // A named job and result: g++ 12 mishandles `co_return co_await` here.
  auto job = [c = std::move(client), r = std::move(request)] { return send_now(c, r); };
  auto answer = co_await platform::rt::blocking(std::move(job));
  co_return answer;
}

namespace {

// The number categories go beyond 0 to 9: ² and Ⅳ count too. Combining marks are neither letters
// nor numbers here, so slug treats them as a break.
bool letter_or_digit(gunichar c) {
  if (g_unichar_isalpha(c)) return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER: return true;
    default: return false;
  }
}

std::string html(std::string_view markdown) { return platform::markdown::to_html(markdown); }

// Ghost's editor drops <del> but keeps <s>.
std::string ghost_html(std::string_view markdown) {
  std::string out = html(markdown);
  for (auto [from, to] : {std::pair{std::string_view("<del>"), std::string_view("<s>")},
                          std::pair{std::string_view("</del>"), std::string_view("</s>")}}) {
    // Resumes after the inserted tag, so each pass goes through the text once.
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
  }
  return out;
}

// Counted in Unicode characters, not bytes; ghost_excerpt keeps to it, ellipsis included.
constexpr size_t kGhostExcerptLimit = 300;

// The id as decimal text, the form Copy stores. An id that is missing, given as text or beyond the
// signed 64-bit range gives none, and so does an answer that is not an object.
std::optional<std::string> integer_id(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find("id");
  if (it == answer.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return std::to_string(v);
  }
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return std::nullopt;
}

// A member that is missing or not a text gives an empty string, so callers can't tell these from a
// text that is empty.
std::string string_member(const Json& object, const char* name) {
  if (!object.is_object()) return "";
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Ghost wraps a post in a list named posts. The pointer leads into the answer and is valid only as
// long as the answer lives; the element may be something other than an object, which callers
// check.
const Json* first_post(const Json& answer) {
  if (!answer.is_object()) return nullptr;
  auto posts = answer.find("posts");
  if (posts == answer.end() || !posts->is_array() || posts->empty()) return nullptr;
  return &(*posts)[0];
}

}  // namespace

// Reduces tags to lower-case ASCII letters and digits and keeps at most four. From C++, c, Web Dev
// and 日本 come c and webdev: the second tag equals the one kept before it, and the last has nothing
// left.
std::vector<std::string> devto_tags(const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  std::optional<std::string> previous;
  for (const auto& tag : tags) {
    std::string plain;
    for (char c : platform::text::lower_unicode(tag))
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) plain += c;
    if (plain.empty()) continue;
    if (previous && *previous == plain) continue;
    previous = plain;
    out.push_back(plain);
    // Counts the tags kept, so dropped ones don't use up a place.
    if (out.size() == 4) break;
  }
  return out;
}

// Joins the runs of letters and digits with single dashes: "C++ & Rust!" gives c-rust. Letters
// outside ASCII are kept.
std::string slug(std::string_view text) {
  std::string down = platform::text::lower_unicode(text);
  std::string out;
  bool pending_dash = false;
  const char* p = down.c_str();
  const char* end = p + down.size();
  while (p < end) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    // An invalid or broken-off sequence is stepped over one byte at a time and acts as a break;
    // g_utf8_next_char may only be used on valid text.
    const char* next = (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) ? p + 1 : g_utf8_next_char(p);
    if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2) && letter_or_digit(c)) {
      // The dash is written only when another letter or digit follows, so none stands at either
      // end and a run of breaks gives one.
      if (pending_dash && !out.empty()) out += '-';
      pending_dash = false;
      out.append(p, next);
    } else {
      pending_dash = true;
    }
    p = next;
  }
  return out;
}

std::string site_address(std::string_view stored) {
  std::string address = without_trailing_slashes(trimmed(stored));
  // An empty setting stays empty instead of turning into a bare scheme.
  if (address.empty()) return address;
  return with_scheme(address);
}

Request devto_request(const Accounts& accounts, const Article& article, const std::optional<Copy>& existing,
                      const Endpoints& endpoints) {
  Request r;
  r.method = existing ? "PUT" : "POST";
  // An update addresses the copy by its id, a creation the collection.
  r.url = endpoints.devto_base + "/api/articles" + (existing ? "/" + existing->id : "");
  r.headers = {{"api-key", trimmed(accounts.devto_key)}, {"accept", "application/vnd.forem.api-v1+json"}};
  Json a = Json::object();
  a["body_markdown"] = article.body;
  a["canonical_url"] = article.canonical_url;
  a["description"] = article.description;
  a["published"] = !accounts.as_draft;
  a["tags"] = devto_tags(article.tags);
  a["title"] = article.title;
  r.json = Json::object();
  r.json["article"] = std::move(a);
  return r;
}

// Each request is a POST to the same address; the mutation in the query tells creating from
// updating. The as_draft setting matters only for a new copy, while an existing one stays the
// draft or post it is.
Request hashnode_request(const Accounts& accounts, const Article& article, const std::optional<Copy>& existing,
                         const Endpoints& endpoints) {
  Json input = Json::object();
  input["contentMarkdown"] = article.body;
  input["originalArticleURL"] = article.canonical_url;
  input["subtitle"] = article.description;
  Json tags = Json::array();
  for (const auto& tag : article.tags) tags.push_back(Json{{"name", tag}, {"slug", slug(tag)}});
  input["tags"] = std::move(tags);
  input["title"] = article.title;
  std::string query;
  if (existing) {
    input["id"] = existing->id;
    // The stored address tells what the copy is: hashnode_copy gives drafts an address with
    // /draft/ in it, and drafts and posts have separate mutations.
    query = existing->url.find("/draft/") != std::string::npos
                ? "mutation($input: UpdateDraftInput!) { updateDraft(input: $input) { draft { id } } }"
                : "mutation($input: UpdatePostInput!) { updatePost(input: $input) { post { id url } } }";
  } else {
    // Sent only on creation; an update finds its copy by the id.
    input["publicationId"] = trimmed(accounts.hashnode_publication);
    query = accounts.as_draft
                ? "mutation($input: CreateDraftInput!) { createDraft(input: $input) { draft { id } } }"
                : "mutation($input: PublishPostInput!) { publishPost(input: $input) { post { id url } } }";
  }
  Request r;
  r.method = "POST";
  r.url = endpoints.hashnode_graphql;
  r.headers = {{"Authorization", trimmed(accounts.hashnode_token)}};
  r.json = Json::object();
  r.json["query"] = query;
  r.json["variables"] = Json{{"input", std::move(input)}};
  return r;
}

Request wordpress_request(const Accounts& accounts, const Article& article, const std::optional<Copy>& existing) {
  std::string site = site_address(accounts.wordpress_url);
  std::string password = trimmed(accounts.wordpress_password);
  // WordPress shows application passwords in groups parted by spaces, so "ab cd" is sent as
  // "abcd".
  std::erase(password, ' ');
  std::string credentials = trimmed(accounts.wordpress_user) + ":" + password;
  Request r;
  r.method = "POST";
  r.url = site + "/wp-json/wp/v2/posts" + (existing ? "/" + existing->id : "");
  r.headers = {{"Authorization", "Basic " + platform::encoding::base64_encode(credentials)}};
  // Escaped once for both uses below, in the href and as the visible text.
  std::string canonical = platform::ui::escape_attr(article.canonical_url);
  r.json = Json::object();
  r.json["content"] = html(article.body) + "\n<p><em>First published at <a href=\"" + canonical + "\">" + canonical +
                      "</a>.</em></p>";
  r.json["excerpt"] = article.description;
  // An update sent as a draft leaves the copy's status alone: it never unpublishes.
  if (!accounts.as_draft) r.json["status"] = "publish";
  else if (!existing) r.json["status"] = "draft";
  r.json["title"] = article.title;
  return r;
}

// The same request by the address that works without pretty permalinks: /wp-json/wp/v2/posts/12
// becomes /?rest_route=/wp/v2/posts/12. Method, headers and JSON are carried over, and an address
// without the prefix is left unchanged.
Request wordpress_rest_route(const Accounts& accounts, const Request& pretty) {
  const std::string site = site_address(accounts.wordpress_url);
  const std::string prefix = site + "/wp-json";
  Request r = pretty;
  if (r.url.starts_with(prefix)) r.url = site + "/?rest_route=" + r.url.substr(prefix.size());
  return r;
}

// Makes the short-lived JSON Web Token that Ghost's Admin API takes. The key is split at its first
// colon: the id goes into the header as kid, and the secret signs the header and payload.
platform::Result<std::string> ghost_token(std::string_view key, std::int64_t issued_at) {
  std::string k = trimmed(key);
  size_t colon = k.find(':');
  if (colon == std::string::npos) return fail("a Ghost Admin API key is id:secret");
  std::string id = k.substr(0, colon);
  std::string hex = k.substr(colon + 1);
  // The signing key is the decoded bytes, not the hexadecimal text.
  auto secret = platform::encoding::hex_decode(hex);
  if (!secret) {
    // Works out the reason afterwards: an odd length is named first, even if a wrong character is
    // there too.
    std::string why = hex.size() % 2 != 0 ? "an odd number of digits" : "a character that is not a hex digit";
    return platform::Error(why).context("the secret part of a Ghost Admin API key is hexadecimal");
  }
  using platform::encoding::Base64;
  using platform::encoding::base64_encode;
  json::Ordered header = json::Ordered::object();
  header["alg"] = "HS256";
  header["kid"] = id;
  header["typ"] = "JWT";
  json::Ordered payload = json::Ordered::object();
  payload["aud"] = "/admin/";
  // Both times are in seconds, so a token issued at 1000 runs out at 1300, five minutes later.
  payload["exp"] = issued_at + 300;
  payload["iat"] = issued_at;
  // The signature covers exactly this text, so the same string is returned in front of it. The
  // parts are base64url without padding, as the token format requires.
  std::string signing = base64_encode(json::compact(header), Base64::url, false) + "." +
                        base64_encode(json::compact(payload), Base64::url, false);
  std::string signature = platform::crypto::hmac_sha256(*secret, signing);
  return signing + "." + base64_encode(signature, Base64::url, false);
}

platform::Result<Request> ghost_request(const Accounts& accounts, const Article& article,
                                        const std::optional<GhostExisting>& existing, std::int64_t issued_at) {
  // Made first, because a malformed key ends the build here.
  auto token = ghost_token(accounts.ghost_key, issued_at);
  if (!token) return std::move(token).error();
  std::string site = site_address(accounts.ghost_url);
  Json post = Json::object();
  post["canonical_url"] = article.canonical_url;
  post["custom_excerpt"] = ghost_excerpt(article.description);
  post["html"] = ghost_html(article.body);
  // An update sent as a draft keeps the status the copy has on Ghost: it never unpublishes.
  if (!accounts.as_draft) post["status"] = "published";
  else if (!existing) post["status"] = "draft";
  else if (existing->status) post["status"] = *existing->status;
  post["tags"] = article.tags;
  post["title"] = article.title;
  Request r;
  if (existing) {
    // Ghost compares this with its own value and refuses the update if the post has changed since
    // the fetch.
    post["updated_at"] = existing->updated_at;
    r.method = "PUT";
    // The parameter source=html makes Ghost build the post from the html member.
    r.url = site + "/ghost/api/admin/posts/" + existing->copy.id + "/?source=html";
  } else {
    r.method = "POST";
    r.url = site + "/ghost/api/admin/posts/?source=html";
  }
  r.headers = {{"Authorization", "Ghost " + *token}};
  r.json = Json::object();
  r.json["posts"] = Json::array({std::move(post)});
  return r;
}

// Asks for the copy as Ghost holds it now; ghost_updated_at and ghost_status read the answer.
platform::Result<Request> ghost_fetch_request(const Accounts& accounts, const Copy& copy, std::int64_t issued_at) {
  auto token = ghost_token(accounts.ghost_key, issued_at);
  if (!token) return std::move(token).error();
  Request r;
  r.method = "GET";
  r.url = site_address(accounts.ghost_url) + "/ghost/api/admin/posts/" + copy.id + "/";
  r.headers = {{"Authorization", "Ghost " + *token}};
  return r;
}

// Gives none when the answer has no readable status, and ghost_request then leaves the status out
// of a draft update.
std::optional<std::string> ghost_status(const Json& answer) {
  const Json* post = first_post(answer);
  if (!post || !post->is_object()) return std::nullopt;
  auto it = post->find("status");
  if (it == post->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Returns a short description unchanged. A longer one becomes at most 299 characters and the
// ellipsis, 300 in all: a single word of 400 letters is cut after 299.
std::string ghost_excerpt(std::string_view description) {
  if (char_count(description) <= kGhostExcerptLimit) return std::string(description);
  // Whole words within the limit, with room left for the ellipsis; one word longer
  // than that is cut where the room ends.
  const size_t room = kGhostExcerptLimit - 1;
  const char* const start = description.data();
  const char* const stop = start + description.size();
  size_t hard_cut = 0;
  std::optional<size_t> word_cut;
  bool after_word = false;
  const char* p = start;
  // Looks at one character more than there is room for. A space at that place shows that the word
  // before it ends exactly at the limit and can be kept whole.
  for (size_t n = 0; n <= room && p < stop; ++n) {
    const char* next = g_utf8_find_next_char(p, stop);
    // GLib gives null when the character ends at stop.
    if (!next) next = stop;
    const gunichar c = g_utf8_get_char_validated(p, next - p);
    // The decoder's error values lie above the Unicode range, so bad bytes count as part of a
    // word.
    const bool space = c < 0x110000 && g_unichar_isspace(c);
    // The cut goes before the first space after a word, so a run of spaces leaves none in front of
    // the ellipsis.
    if (space && after_word) word_cut = static_cast<size_t>(p - start);
    after_word = !space;
    // Not moved by the extra character, so the fallback cut stays within the room.
    if (n < room) hard_cut = static_cast<size_t>(next - start);
    p = next;
  }
  return std::string(description.substr(0, word_cut.value_or(hard_cut))) + "\u2026";
}

// The time is passed on as text, unparsed, so that the update sends back exactly what Ghost gave.
std::optional<std::string> ghost_updated_at(const Json& answer) {
  const Json* post = first_post(answer);
  if (!post || !post->is_object()) return std::nullopt;
  auto it = post->find("updated_at");
  if (it == post->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

platform::Result<Copy> devto_copy(const Json& answer, const Endpoints& endpoints) {
  auto id = integer_id(answer);
  if (!id) return fail(endpoints.devto_label + " gave no id");
  // integer_id has succeeded, so the answer is known to be an object. Without an address in it,
  // the copy points to the dashboard.
  auto url = answer.find("url");
  return Copy{*id,
              url != answer.end() && url->is_string() ? url->get<std::string>() : endpoints.devto_base + "/dashboard"};
}

platform::Result<Copy> hashnode_copy(const Json& answer, const Endpoints& endpoints) {
  if (answer.is_object()) {
    auto errors = answer.find("errors");
    // GraphQL can report errors under a 200 status, which answer_json lets through. A non-empty
    // list fails the send even if data came with it.
    if (errors != answer.end() && errors->is_array() && !errors->empty()) {
      std::string joined;
      bool first = true;
      // Messages are joined with semicolons, as in "Hashnode: first; second"; entries without a
      // message text are passed over.
      for (const auto& e : *errors) {
        if (!e.is_object()) continue;
        auto m = e.find("message");
        if (m == e.end() || !m->is_string()) continue;
        if (!first) joined += "; ";
        joined += m->get<std::string>();
        first = false;
      }
      return fail("Hashnode: " + joined);
    }
  }
  Json value;
  if (answer.is_object()) {
    auto data = answer.find("data");
    // The single member of data is named after the mutation, publishPost or updateDraft for
    // example, so it is taken by position.
    if (data != answer.end() && data->is_object() && !data->empty()) value = data->begin().value();
  }
  if (value.is_object()) {
    auto post = value.find("post");
    if (post != value.end() && post->is_object()) {
      auto id = post->find("id");
      if (id == post->end() || !id->is_string()) return fail("Hashnode gave no id");
      // A post without an address is still recorded, with an empty one.
      return Copy{id->get<std::string>(), string_member(*post, "url")};
    }
    auto draft = value.find("draft");
    if (draft != value.end() && draft->is_object()) {
      auto id = draft->find("id");
      if (id != draft->end() && id->is_string()) {
        std::string draft_id = id->get<std::string>();
        // The draft mutations ask only for the id, so the address is built here. Its /draft/ part
        // is what hashnode_request looks for at the next update.
        return Copy{draft_id, endpoints.hashnode_site + "/draft/" + draft_id};
      }
    }
  }
  return fail("Hashnode gave no id");
}

// Needs a whole-number id; a missing link leaves the address empty.
platform::Result<Copy> wordpress_copy(const Json& answer) {
  auto id = integer_id(answer);
  if (!id) return fail("WordPress gave no id");
  return Copy{*id, string_member(answer, "link")};
}

// Ghost's ids are texts, so integer_id doesn't apply; a missing address is left empty.
platform::Result<Copy> ghost_copy(const Json& answer) {
  const Json* post = first_post(answer);
  if (!post || !post->is_object()) return fail("Ghost gave no id");
  auto id = post->find("id");
  if (id == post->end() || !id->is_string()) return fail("Ghost gave no id");
  return Copy{id->get<std::string>(), string_member(*post, "url")};
}

}  // namespace quillary::crosspost
