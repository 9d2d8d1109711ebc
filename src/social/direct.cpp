/*
 * Posts a teaser to one of two networks and returns the new post's address. post() trims and
 * checks the text and the account before anything is sent, then hands copies of everything to a
 * pool job running post_now(). Mastodon takes one request with the stored token; Bluesky takes a
 * login first, whose token and account id the second request needs. Failures travel back as Result
 * errors.
 */
#include "social/direct.hpp"

#include <chrono>
#include <ctime>

#include "crosspost/http.hpp"
#include "frontmatter/whitespace.hpp"
#include "platform/rt/pool.hpp"

namespace quillary::social {

namespace json = platform::json;
using crosspost::Accounts;
using json::Json;
using platform::fail;
using platform::Result;

std::string_view name(Network network) { return network == Network::Bluesky ? "Bluesky" : "Mastodon"; }

// A third Network value would get Mastodon's limit and name here, while post_now() would send it
// to Bluesky, so each of these choices must be extended together.
size_t longest_teaser(Network network) { return network == Network::Bluesky ? 300 : 500; }

namespace {

// Decodes the code point at `pos`, setting `len`; a stray byte counts alone.
char32_t code_point(std::string_view s, size_t pos, size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // Continuation bytes 0x80 to 0xBF also pass the c < 0xE0 test above, so they are put back to
  // length 1 here. The next line does the same for a sequence cut off by the end of the text,
  // which keeps the loop below within bounds.
  if (c >= 0x80 && c < 0xC0) n = 1;
  if (pos + n > s.size()) n = 1;
  len = n;
  if (n == 1) return c;
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  // For C3 A9, 0xC3 gives 3, and 3 << 6 joined with 0x29 is U+00E9.
  char32_t cp = c & (0x3F >> (n - 1));
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  return cp;
}

// Expects a decoded code point, not a byte: "à" is C3 A0 in UTF-8, and testing its bytes singly
// would take the A0 for a no-break space and end a link there.
bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A link needs a host after its scheme: a bare "http://" is plain text, and a
// facet without one makes the server refuse the whole post.
bool has_host(std::string_view address) {
  size_t start = address.find("://");
  if (start == std::string_view::npos) return false;
  std::string_view rest = address.substr(start + 3);
  return !rest.substr(0, rest.find_first_of("/?#")).empty();
}

Result<Json> read_answer(const platform::net::Response& response) { return crosspost::answer_json(response); }

platform::net::Request json_post(const crosspost::Client& client, std::string url, const Json& body) {
  auto request = crosspost::net_request(client, "POST", std::move(url));
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = json::compact(body);
  return request;
}

// Only a request that got no response is given the `unreachable` text; a refusal by the server
// keeps the error that read_answer() makes from it.
Result<Json> perform(const platform::net::Request& request, const std::string& unreachable) {
  auto response = platform::net::send(request);
  if (!response) return std::move(response).error().context(unreachable);
  return read_answer(*response);
}

// A missing or non-string member gives an empty string, so a Mastodon post that was accepted
// without a "url" still counts as a success.
std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Blocks while it waits for the network, so it belongs in a pool job. It relies on post() having
// checked the text and the account fields.
Result<std::string> post_now(Network network, const Accounts& accounts, const std::string& text,
                             const PostOptions& options, const crosspost::Client& client) {
  if (network == Network::Mastodon) {
    std::string base = mastodon_base(accounts);
    auto request = json_post(client, base + "/api/v1/statuses", Json{{"status", text}});
    request.headers.push_back({"Authorization", "Bearer " + crosspost::trimmed(accounts.mastodon_token)});
    auto answer = perform(request, base + " couldn't be reached");
    if (!answer) return std::move(answer).error();
    return text_member(*answer, "url");
  }

  std::string service = bluesky_service(accounts, options.endpoints);
  std::string handle = crosspost::trimmed(accounts.bluesky_handle);
  while (!handle.empty() && handle.front() == '@') handle.erase(0, 1);

  Json login = Json::object();
  login["identifier"] = handle;
  login["password"] = crosspost::trimmed(accounts.bluesky_password);
  auto session = perform(json_post(client, service + "/xrpc/com.atproto.server.createSession", login),
                         "Bluesky couldn't be reached");
  if (!session) return std::move(session).error();
  auto jwt = session->is_object() ? session->find("accessJwt") : session->end();
  // The object test comes first and also covers the lookup of "did" below.
  if (!session->is_object() || jwt == session->end() || !jwt->is_string()) return fail("Bluesky gave no session");
  auto did = session->find("did");
  if (did == session->end() || !did->is_string()) return fail("Bluesky gave no account id");

  Json record = Json::object();
  record["$type"] = "app.bsky.feed.post";
  record["createdAt"] = options.created_at.empty() ? utc_now_millis() : options.created_at;
  // Facet offsets are byte positions, so they must be computed from exactly the string that is
  // sent as "text".
  record["facets"] = link_facets(text);
  record["text"] = text;
  Json body = Json::object();
  body["collection"] = "app.bsky.feed.post";
  body["record"] = std::move(record);
  body["repo"] = did->get<std::string>();
  auto request = json_post(client, service + "/xrpc/com.atproto.repo.createRecord", body);
  request.headers.push_back({"Authorization", "Bearer " + jwt->get<std::string>()});
  auto created = perform(request, "Bluesky couldn't be reached");
  if (!created) return std::move(created).error();
  std::string uri = text_member(*created, "uri");
  std::string rkey = uri.substr(uri.rfind('/') == std::string::npos ? 0 : uri.rfind('/') + 1);
  return options.endpoints.bluesky_web + "/profile/" + handle + "/post/" + rkey;
}

}  // namespace

std::string bluesky_service(const Accounts& accounts, const crosspost::Endpoints& endpoints) {
  // Trimming comes first, because a space after the final "/" would otherwise shield the slash
  // from removal.
  std::string service = crosspost::without_trailing_slashes(crosspost::trimmed(accounts.bluesky_service));
  return service.empty() ? endpoints.bluesky_service : service;
}

std::string mastodon_base(const Accounts& accounts) {
  return crosspost::with_scheme(crosspost::without_trailing_slashes(crosspost::trimmed(accounts.mastodon_instance)));
}

std::string utc_now_millis() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  char frac[8];
  // The zero padding matters: 7 ms must become ".007Z", since ".7Z" would mean 700 ms.
  std::snprintf(frac, sizeof frac, ".%03dZ", static_cast<int>(ms));
  return std::string(buf) + frac;
}

// Scans from left to right, resuming after each link, so the facets come out in text order and
// never overlap.
Json link_facets(std::string_view text) {
  Json facets = Json::array();
  size_t from = 0;
  while (from < text.size()) {
    size_t at = text.find("http", from);
    if (at == std::string_view::npos) break;
    std::string_view rest = text.substr(at);
    if (!rest.starts_with("http://") && !rest.starts_with("https://")) {
      from = at + 4;
      continue;
    }
    size_t end = at;
    while (end < text.size()) {
      size_t len = 1;
      char32_t c = code_point(text, end, len);
      if (is_white(c)) break;
      end += len;
    }
    while (end > at && std::string_view(".,;:!?\"')").find(text[end - 1]) != std::string_view::npos) --end;
    if (!has_host(text.substr(at, end - at))) {
      from = std::max(end, at + 1);
      continue;
    }
    Json index = Json::object();
    index["byteEnd"] = end;
    index["byteStart"] = at;
    Json feature = Json::object();
    feature["$type"] = "app.bsky.richtext.facet#link";
    feature["uri"] = std::string(text.substr(at, end - at));
    Json facet = Json::object();
    facet["features"] = Json::array({std::move(feature)});
    facet["index"] = std::move(index);
    facets.push_back(std::move(facet));
    from = std::max(end, at + 1);
  }
  return facets;
}

// Takes the response by value, so the coroutine owns it even if it runs after the caller's copy is
// gone.
platform::rt::Task<Result<Json>> json_of(platform::net::Response response) { co_return read_answer(response); }

platform::rt::Task<Result<std::string>> post(Network network, Accounts accounts, std::string teaser,
                                             PostOptions options) {
  std::string text = crosspost::trimmed(teaser);
  if (text.empty()) co_return fail("there is no teaser to post");
  // Counts the trimmed text, so surrounding white space uses up none of the limit. For Bluesky,
  // 300 characters pass and 301 fail.
  size_t count = crosspost::char_count(text);
  if (count > longest_teaser(network))
    co_return fail("the teaser is " + std::to_string(count) + " characters; " + std::string(name(network)) + " takes " +
                   std::to_string(longest_teaser(network)));
  auto blank = [](const std::string& s) { return frontmatter::detail::is_blank(s); };
  bool set_up = network == Network::Mastodon ? !blank(accounts.mastodon_instance) && !blank(accounts.mastodon_token)
                                             : !blank(accounts.bluesky_handle) && !blank(accounts.bluesky_password);
  if (!set_up) co_return fail(std::string(name(network)) + " isn't set up: add the account in ⚙ Settings");
  auto client = crosspost::make_client();
  if (!client) co_return std::move(client).error();
  client->ca_file = options.ca_file;
  // Applies to each request, so a Bluesky post, with its login, can wait about twice this long.
  client->timeout = options.timeout;
  // Named captures and a named result: g++ 12 mishandles a lambda capturing a
  // coroutine parameter under its own name, and `co_return co_await`.
  auto job = [net = network, acc = std::move(accounts), t = std::move(text), opt = std::move(options),
              c = std::move(*client)] { return post_now(net, acc, t, opt, c); };
  // The job owns all it uses, so the pool thread touches nothing in this coroutine's frame while
  // it is suspended here.
  auto result = co_await platform::rt::blocking(std::move(job));
  co_return result;
}

}  // namespace quillary::social
