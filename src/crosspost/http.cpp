#include "crosspost/http.hpp"

#include "crosspost/endpoints.hpp"
#include "frontmatter/whitespace.hpp"

namespace quillary::crosspost {

const Endpoints& default_endpoints() {
  static const Endpoints endpoints;
  return endpoints;
}

platform::Result<Client> make_client() { return Client{}; }

namespace {

const char* reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return nullptr;
  }
}

// Length of the UTF-8 sequence starting with `lead` (1 for a stray byte).
size_t sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string status_text(long status) {
  std::string out = std::to_string(status);
  if (const char* phrase = reason_phrase(status)) out += std::string(" ") + phrase;
  return out;
}

std::string first_chars(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) {
    pos += sequence_length(static_cast<unsigned char>(text[pos]));
  }
  return std::string(text.substr(0, std::min(pos, text.size())));
}

size_t char_count(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

platform::Result<platform::json::Json> answer_json(const platform::net::Response& response) {
  auto decoded = response.text();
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
  request.secret_headers = {"Authorization", "api-key"};
  request.ca_file = client.ca_file;
  request.headers.push_back({"User-Agent", client.user_agent});
  return request;
}

}  // namespace quillary::crosspost
