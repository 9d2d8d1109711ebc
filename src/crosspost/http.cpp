/*
 * Provides what the platform requests are built from and read with. net_request turns a Client's
 * settings into one request, and answer_json turns the response into JSON or into an error short
 * enough to show. The text helpers count and cut by UTF-8 characters and tidy stored account
 * values.
 */
#include "crosspost/http.hpp"

#include "crosspost/endpoints.hpp"
#include "platform/net.hpp"
#include "frontmatter/whitespace.hpp"

namespace quillary::crosspost {

const Endpoints& default_endpoints() {
  static const Endpoints endpoints;
  return endpoints;
}

platform::Result<Client> make_client() { return Client{}; }

namespace {

// Length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
size_t sequence_length(unsigned char lead) {
  // ASCII and continuation bytes lie below 0xC0; both advance by one, so a stray byte can't stall
  // the walk.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string status_text(long status) {
  std::string out = std::to_string(status);
  if (auto phrase = platform::net::reason_phrase(status); !phrase.empty()) {
    out += ' ';
    out += phrase;
  }
  return out;
}

std::string first_chars(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) {
    pos += sequence_length(static_cast<unsigned char>(text[pos]));
  }
  // A sequence broken off at the end of the text can carry pos past it, hence the min.
  return std::string(text.substr(0, std::min(pos, text.size())));
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted: é is two bytes but one
  // character.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

platform::Result<platform::json::Json> answer_json(const platform::net::Response& response) {
  auto decoded = response.text();
  // A body that can't be decoded counts as empty, so a bad status is still reported.
  std::string text = decoded ? std::move(*decoded) : std::string();
  if (response.status < 200 || response.status > 299)
    return platform::fail(status_text(response.status) + ": " + first_chars(text, 300));
  auto parsed = platform::json::parse(text);
  if (!parsed) return std::move(parsed).error().context("the answer wasn't JSON");
  return std::move(parsed->value);
}

std::string trimmed(std::string_view text) { return std::string(frontmatter::detail::trim(text)); }

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

std::string with_scheme(std::string_view address) {
  if (address.starts_with("http://") || address.starts_with("https://")) return std::string(address);
  return "https://" + std::string(address);
}

platform::net::Request net_request(const Client& client, std::string method, std::string url) {
  platform::net::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.timeout = client.timeout;
  request.max_redirects = 0;
  request.redirect_across_origins = false;
  // The names under which credentials travel: api-key for dev.to, Authorization for the other
  // platforms.
  request.secret_headers = {"Authorization", "api-key"};
  request.ca_file = client.ca_file;
  request.headers.push_back({"User-Agent", client.user_agent});
  return request;
}

}  // namespace quillary::crosspost
