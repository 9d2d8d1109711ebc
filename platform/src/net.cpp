#include "platform/net.hpp"

#include <curl/curl.h>
#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/crypto.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/rt/spawn.hpp"
#include "platform/text.hpp"

namespace platform::net {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl and the TLS library beneath it are loaded on the first request, so a process that
// never goes online never maps them. The curl headers still give the types and constants.
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  // From the TLS library libcurl itself uses, found among its dependencies.
  decltype(&::SSL_CTX_get_cert_store) ssl_ctx_get_cert_store;
  decltype(&::X509_STORE_load_file) x509_store_load_file;
  decltype(&::OPENSSL_thread_stop) openssl_thread_stop;
};

const Result<Curl>& curl() {
  return dynamic_library::load_once<Curl>("libcurl.so.4", [](dynamic_library::Library& lib, Curl& c) {
    lib.bind(c.global_init, "curl_global_init");
    lib.bind(c.easy_init, "curl_easy_init");
    lib.bind(c.easy_setopt, "curl_easy_setopt");
    lib.bind(c.easy_perform, "curl_easy_perform");
    lib.bind(c.easy_getinfo, "curl_easy_getinfo");
    lib.bind(c.easy_cleanup, "curl_easy_cleanup");
    lib.bind(c.easy_strerror, "curl_easy_strerror");
    lib.bind(c.slist_append, "curl_slist_append");
    lib.bind(c.slist_free_all, "curl_slist_free_all");
    lib.bind(c.url, "curl_url");
    lib.bind(c.url_set, "curl_url_set");
    lib.bind(c.url_get, "curl_url_get");
    lib.bind(c.url_cleanup, "curl_url_cleanup");
    lib.bind(c.free, "curl_free");
    lib.bind(c.multi_init, "curl_multi_init");
    lib.bind(c.multi_add_handle, "curl_multi_add_handle");
    lib.bind(c.multi_remove_handle, "curl_multi_remove_handle");
    lib.bind(c.multi_perform, "curl_multi_perform");
    lib.bind(c.multi_poll, "curl_multi_poll");
    lib.bind(c.multi_info_read, "curl_multi_info_read");
    lib.bind(c.multi_cleanup, "curl_multi_cleanup");
    lib.bind(c.ssl_ctx_get_cert_store, "SSL_CTX_get_cert_store");
    lib.bind(c.x509_store_load_file, "X509_STORE_load_file");
    lib.bind(c.openssl_thread_stop, "OPENSSL_thread_stop");
  });
}

// Only for code that runs after `curl()` succeeded.
const Curl& api() { return *curl(); }

// Runs in `send`, whose thread then releases the TLS library's state it made.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    // libcurl's TLS library is the crypto module's: its state must outlive requests still running at exit.
    crypto::keep_state_until_exit();
    api().global_init(CURL_GLOBAL_DEFAULT);
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  return true;
}

struct EasyDeleter {
  void operator()(CURL* h) const { api().easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { api().slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { api().url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;
using Url = std::unique_ptr<CURLU, UrlDeleter>;

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFreeDeleter>;

struct Sink {
  std::string body;
  Headers headers;
  std::size_t max_body = 0;
  bool too_large = false;
  bool cut = false;  // keep the first max_body bytes rather than fail
};

bool local_v4(const unsigned char* a) {
  return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
         (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) || (a[0] == 100 && (a[1] & 0xc0) == 64);
}

bool local_v6(const unsigned char* a) {
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(a, mapped, 12) == 0) return local_v4(a + 12);
  bool zero_head = std::all_of(a, a + 15, [](unsigned char b) { return b == 0; });
  if (zero_head && (a[15] == 0 || a[15] == 1)) return true;                 // :: and ::1
  return (a[0] & 0xfe) == 0xfc || (a[0] == 0xfe && (a[1] & 0xc0) == 0x80);  // fc00::/7, fe80::/10
}

bool local_address(const sockaddr* address) {
  if (address->sa_family == AF_INET)
    return local_v4(reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr));
  if (address->sa_family == AF_INET6)
    return local_v6(reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr));
  return true;  // nothing else is the public web
}

// A host as written in an address: a name counts when it is localhost's.
bool local_host(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (auto pct = host.find('%'); pct != std::string::npos) host.erase(pct);  // an IPv6 zone
  if (host == "localhost" || host.ends_with(".localhost") || host.ends_with(".localhost.")) return true;
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, host.c_str(), bytes) == 1) return local_v4(bytes);
  if (::inet_pton(AF_INET6, host.c_str(), bytes) == 1) return local_v6(bytes);
  return false;
}

bool proxy_in_environment() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

// Opens connections to public addresses only; a refusal is noted for the error.
curl_socket_t open_public(void* user, curlsocktype purpose, curl_sockaddr* address) noexcept {
  if (purpose == CURLSOCKTYPE_IPCXN && local_address(&address->addr)) {
    *static_cast<bool*>(user) = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

// libcurl calls these from C; nothing may throw out of them.
size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  try {
    if (sink->body.size() + n > sink->max_body) {
      sink->too_large = true;
      if (sink->cut) sink->body.append(data, sink->max_body - sink->body.size());
      return 0;
    }
    sink->body.append(data, n);
    return n;
  } catch (...) {
    return 0;
  }
}

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  try {
    std::string_view line(data, n);
    // Each answer (an interim 100, every redirect) starts a new block.
    if (line.rfind("HTTP/", 0) == 0) {
      sink->headers.clear();
      return n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    sink->headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    return n;
  } catch (...) {
    return 0;
  }
}

CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user) noexcept {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = api().ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!store || api().x509_store_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

std::string safe_place(std::string_view url) {
  std::string o = origin(url);
  return o.empty() ? std::string("an invalid address") : o;
}

struct Hop {
  std::string method;
  std::string url;
  Headers headers;
  std::optional<std::string> body;
};

Error failure(std::string_view url, std::string cause) {
  return Error(std::move(cause)).context("The request to " + safe_place(url) + " failed");
}

constexpr std::string_view kLocalRedirect = "the redirect leads to a local address";

// One hop in flight: the handle and everything its callbacks write to, at a fixed place in memory.
struct Transfer {
  Easy easy;
  List list;
  Sink sink;
  char errbuf[CURL_ERROR_SIZE] = {0};
  bool refused_local = false;
  std::string_view refusal;  // the cause given when a local address was refused
  std::string url;
  std::size_t max_body = 0;
  bool cut = false;
};

// Sets up one hop; `refusal`, when not empty, names what a refused local address is (the hop may connect to
// public addresses only).
Result<std::unique_ptr<Transfer>> prepare(const Request& req, const Hop& hop, Clock::time_point deadline,
                                          std::string_view refusal) {
  if (!valid_header_name(hop.method)) return failure(hop.url, "invalid method");
  for (const auto& h : hop.headers)
    if (!valid_header_name(h.name) || has_line_break(h.value))
      return failure(hop.url, "invalid header " + std::string(valid_header_name(h.name) ? h.name : "name"));

  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return failure(hop.url, "Timeout was reached");

  const Curl& c = api();
  auto t = std::make_unique<Transfer>();
  t->easy.reset(c.easy_init());
  if (!t->easy) return failure(hop.url, "could not create an HTTP client");
  CURL* h = t->easy.get();
  t->url = hop.url;
  t->max_body = req.max_body;
  t->cut = req.cut_body;
  t->sink.max_body = req.max_body;
  t->sink.cut = req.cut_body;
  t->refusal = refusal;
  if (!refusal.empty()) {
    c.easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_public);
    c.easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t->refused_local);
  }

  c.easy_setopt(h, CURLOPT_ERRORBUFFER, t->errbuf);
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_URL, t->url.c_str());
  c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  if (req.connect_timeout) c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connect_timeout->count()));
  if (req.low_speed) {
    c.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, req.low_speed->bytes_per_second);
    c.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req.low_speed->period.count()));
  }
  if (!req.ca_file.empty()) {
    c.easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, on_ssl_ctx);
    c.easy_setopt(h, CURLOPT_SSL_CTX_DATA, &req.ca_file);
  }
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &t->sink);
  c.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  c.easy_setopt(h, CURLOPT_HEADERDATA, &t->sink);

  bool has_content_type = false;
  curl_slist* raw = nullptr;
  auto add = [&](const std::string& line) {
    curl_slist* next = c.slist_append(raw, line.c_str());
    if (next) raw = next;
    t->list.release();
    t->list.reset(raw);
    return next != nullptr;
  };
  for (const auto& hd : hop.headers) {
    if (text::equals_ascii_nocase(hd.name, "Content-Type")) has_content_type = true;
    // "Name;" is curl's way of sending a header with an empty value.
    if (!add(hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value)) return failure(hop.url, "out of memory");
  }
  // curl would otherwise add headers of its own choosing to a body.
  if (!has_content_type) add("Content-Type:");
  if (hop.body) add("Expect:");
  c.easy_setopt(h, CURLOPT_HTTPHEADER, t->list.get());

  if (hop.method == "GET") {
    c.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    c.easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (hop.method == "POST") {
    c.easy_setopt(h, CURLOPT_POST, 1L);
  } else {
    c.easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  if (hop.body) {
    c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    // Copied: the hop's body changes or goes before the transfer ends.
    c.easy_setopt(h, CURLOPT_COPYPOSTFIELDS, hop.body->data());
  } else if (hop.method == "POST") {
    c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    c.easy_setopt(h, CURLOPT_POSTFIELDS, "");
  }
  return t;
}

// The outcome of a hop that ended with `rc`.
Result<Response> finish(Transfer& t, CURLcode rc) {
  const Curl& c = api();
  if (t.refused_local && rc != CURLE_OK) return failure(t.url, std::string(t.refusal));
  if (t.sink.too_large && !t.sink.cut)
    return failure(t.url, "the answer is larger than " + std::to_string(t.max_body) + " bytes");
  if (rc != CURLE_OK && !t.sink.too_large) {
    std::string cause = t.errbuf[0] ? std::string(t.errbuf) : c.easy_strerror(rc);
    // A limit reached while connecting has words of its own ("Connection time-out"): the cause names it as the
    // time-out it is, as every other one does.
    if (rc == CURLE_OPERATION_TIMEDOUT && cause.find("timed out") == std::string::npos) cause = "timed out: " + cause;
    return failure(t.url, std::move(cause));
  }

  Response resp;
  c.easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &resp.status);
  resp.headers = std::move(t.sink.headers);
  resp.body = std::move(t.sink.body);
  resp.url = t.url;
  return resp;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_secret(const Request& req, std::string_view name) {
  static constexpr std::string_view always[] = {"Authorization", "Cookie", "Proxy-Authorization"};
  for (auto a : always)
    if (text::equals_ascii_nocase(a, name)) return true;
  return std::any_of(req.secret_headers.begin(), req.secret_headers.end(),
                     [&](const std::string& s) { return text::equals_ascii_nocase(s, name); });
}

// Null also when libcurl is not there: nothing can be sent then anyway.
Url parse_url(std::string_view text) {
  if (!curl()) return nullptr;
  Url u(api().url());
  if (!u) return u;
  std::string s(text);
  if (api().url_set(u.get(), CURLUPART_URL, s.c_str(), 0) != CURLUE_OK) u.reset();
  return u;
}

std::string part(CURLU* u, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (api().url_get(u, which, &out, flags) != CURLUE_OK || !out) return {};
  std::string s(out);
  api().free(out);
  return s;
}

}  // namespace

std::string origin(std::string_view url) {
  Url u = parse_url(url);
  if (!u) return {};
  std::string scheme = part(u.get(), CURLUPART_SCHEME);
  std::string host = part(u.get(), CURLUPART_HOST);
  std::string port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (scheme.empty() || host.empty()) return {};
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::string resolve(std::string_view base, std::string_view location) {
  Url u = parse_url(base);
  if (!u) return {};
  std::string loc(location);
  if (api().url_set(u.get(), CURLUPART_URL, loc.c_str(), 0) != CURLUE_OK) return {};
  return part(u.get(), CURLUPART_URL);
}

namespace {

// Only HTTP and HTTPS go out, and only when the address says which: libcurl would
// otherwise guess plain HTTP for "host/path" and send credentials in clear.
bool has_web_scheme(std::string_view url) {
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
    if (url.size() > scheme.size() && text::equals_ascii_nocase(url.substr(0, scheme.size()), scheme)) return true;
  return false;
}

}  // namespace

namespace {

// Worker threads outlive any one request; they keep no TLS state between calls.
struct ThreadStateRelease {
  ~ThreadStateRelease() { api().openssl_thread_stop(); }
};

// Whether a hop to `url` must keep to public addresses; an error when its host is plainly a local one.
Result<bool> public_only_to(std::string_view url, std::string_view refusal, std::string_view from) {
  Url u = parse_url(url);
  if (!u || local_host(part(u.get(), CURLUPART_HOST))) return failure(from, std::string(refusal));
  // Behind a proxy the connection goes to the proxy; the host was checked above.
  return !proxy_in_environment();
}

// One request's way through its redirects, hop by hop.
struct Exchange {
  const Request* req = nullptr;
  Hop hop;
  Clock::time_point deadline;
  std::string first_origin;
  bool public_only = false;
  bool redirected = false;
  int followed = 0;

  std::string_view refusal() const {
    if (!public_only) return {};
    return redirected ? kLocalRedirect : kLocalAddress;
  }

  // Checks the request and sets up its first hop; an error ends it before anything is sent.
  static Result<Exchange> start(const Request& request) {
    if (!has_web_scheme(request.url)) return failure(request.url, "the address doesn't start with http:// or https://");
    if (const auto& lib = curl(); !lib) return lib.error().context("The request failed");
    Exchange ex;
    ex.req = &request;
    ex.hop = Hop{request.method, request.url, request.headers, request.body};
    ex.deadline = Clock::now() + request.timeout;
    ex.first_origin = origin(request.url);
    if (!request.first_to_local) {
      auto only = public_only_to(request.url, kLocalAddress, request.url);
      if (!only) return only.error();
      ex.public_only = *only;
    }
    return ex;
  }

  // Given the answer of the current hop: the outcome, or nothing when the next hop is set up.
  std::optional<Result<Response>> next(Result<Response> answer) {
    const Request& request = *req;
    if (!answer.ok()) return answer;
    if (!is_redirect(answer->status) || followed >= request.max_redirects) return answer;
    auto location = answer->header("Location");
    if (!location) return answer;
    std::string next = resolve(hop.url, *location);
    if (next.empty()) return failure(hop.url, "the redirect to an invalid address");
    const std::string scheme = next.substr(0, next.find(':'));
    if (scheme != "http" && scheme != "https") return failure(hop.url, "the redirect leaves HTTP");
    if (origin(next) != first_origin) {
      if (!request.redirect_across_origins) return answer;
      std::erase_if(hop.headers, [&](const Header& h) { return is_secret(request, h.name); });
      if (!request.redirect_to_local) {
        auto only = public_only_to(next, kLocalRedirect, hop.url);
        if (!only) return only.error();
        public_only = *only;
      } else {
        public_only = false;
      }
    } else {
      // Back at the first origin: the rule of the first hop holds again.
      public_only = !request.first_to_local && !proxy_in_environment();
    }
    redirected = true;
    ++followed;
    // 303, and 301/302 after a POST, turn into a GET without body as browsers do.
    if (answer->status == 303 || ((answer->status == 301 || answer->status == 302) && hop.method == "POST")) {
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body.reset();
      std::erase_if(hop.headers, [](const Header& h) { return text::equals_ascii_nocase(h.name, "Content-Type"); });
    }
    hop.url = std::move(next);
    return std::nullopt;
  }
};

struct MultiDeleter {
  void operator()(CURLM* m) const { api().multi_cleanup(m); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;

// Every request at once on one multi handle, on the calling thread, which waits on all their connections
// together. `then` may follow an outcome with another request in the same place.
std::vector<Result<Response>> perform_all(std::vector<Request> requests, const FollowUp& then) {
  const std::size_t count = requests.size();
  std::vector<std::optional<Result<Response>>> outcomes(count);
  if (const auto& lib = curl(); !lib) {
    std::vector<Result<Response>> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(lib.error().context("The request failed"));
    return out;
  }
  global_init();
  ThreadStateRelease release;
  const Curl& c = api();
  Multi multi(c.multi_init());

  struct Slot {
    std::unique_ptr<Request> request;
    Exchange exchange;
    std::unique_ptr<Transfer> transfer;
  };
  std::vector<Slot> slots(count);
  std::unordered_map<CURL*, std::size_t> by_handle;

  // Ends a slot with `outcome`, unless `then` asks for another request there.
  std::function<void(std::size_t, Result<Response>)> settle;
  // Starts the slot's current hop; false when it could not start (the slot is settled then).
  auto launch = [&](std::size_t i) {
    Slot& slot = slots[i];
    auto prepared = prepare(*slot.request, slot.exchange.hop, slot.exchange.deadline, slot.exchange.refusal());
    if (!prepared) return settle(i, prepared.error());
    if (!multi || c.multi_add_handle(multi.get(), (*prepared)->easy.get()) != CURLM_OK)
      return settle(i, failure(slot.exchange.hop.url, "could not start the request"));
    slot.transfer = std::move(*prepared);
    by_handle[slot.transfer->easy.get()] = i;
  };
  auto begin = [&](std::size_t i, Request request) {
    slots[i].request = std::make_unique<Request>(std::move(request));
    auto ex = Exchange::start(*slots[i].request);
    if (!ex) return settle(i, ex.error());
    slots[i].exchange = std::move(*ex);
    launch(i);
  };
  settle = [&](std::size_t i, Result<Response> outcome) {
    if (then) {
      if (auto more = then(i, *slots[i].request, outcome)) return begin(i, std::move(*more));
    }
    outcomes[i].emplace(std::move(outcome));
  };

  for (std::size_t i = 0; i < count; ++i) begin(i, std::move(requests[i]));
  while (!by_handle.empty()) {
    int running = 0;
    if (c.multi_perform(multi.get(), &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* msg = c.multi_info_read(multi.get(), &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* handle = msg->easy_handle;
      const CURLcode rc = msg->data.result;
      auto it = by_handle.find(handle);
      if (it == by_handle.end()) continue;
      const std::size_t i = it->second;
      by_handle.erase(it);
      c.multi_remove_handle(multi.get(), handle);
      auto transfer = std::move(slots[i].transfer);
      if (auto done = slots[i].exchange.next(finish(*transfer, rc))) {
        settle(i, std::move(*done));
      } else {
        launch(i);
      }
    }
    // Each transfer has its own time limit; the wait ends at the first activity or curl's next timeout.
    if (!by_handle.empty() && c.multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
  }
  // Left only when the multi handle failed: what still runs ends here.
  for (auto& [handle, i] : by_handle) {
    c.multi_remove_handle(multi.get(), handle);
    outcomes[i].emplace(failure(slots[i].exchange.hop.url, "the request was cut short"));
  }
  for (auto& slot : slots) slot.transfer.reset();

  std::vector<Result<Response>> out;
  out.reserve(count);
  for (auto& outcome : outcomes)
    out.push_back(outcome ? std::move(*outcome) : Result<Response>(Error("the request was cut short")));
  return out;
}

}  // namespace

Result<Response> send(const Request& request) {
  auto started = Exchange::start(request);
  if (!started) return started.error();
  global_init();
  ThreadStateRelease release;
  Exchange ex = std::move(*started);
  for (;;) {
    auto prepared = prepare(request, ex.hop, ex.deadline, ex.refusal());
    Result<Response> answer = prepared ? finish(**prepared, api().easy_perform((*prepared)->easy.get()))
                                       : Result<Response>(prepared.error());
    if (auto done = ex.next(std::move(answer))) return std::move(*done);
  }
}

rt::Task<std::vector<Result<Response>>> send_all(std::vector<Request> requests, FollowUp then) {
  struct State {
    std::vector<Request> requests;
    FollowUp then;
    std::vector<Result<Response>> answers;
  };
  struct Awaiter {
    std::shared_ptr<State> st;
    bool await_ready() const noexcept { return st->requests.empty(); }
    void await_suspend(std::coroutine_handle<> h) const {
      // A thread of the call's own: a dropped caller leaves it to end within the requests' time limits.
      std::thread([st = st, w = rt::detail::Waker::current(h)] {
        st->answers = perform_all(std::move(st->requests), st->then);
        w.wake();
      }).detach();
    }
    void await_resume() const noexcept {}
  };
  auto st = std::make_shared<State>(State{std::move(requests), std::move(then), {}});
  Awaiter waiting{st};
  co_await waiting;
  co_return std::move(st->answers);
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& h : headers)
    if (text::equals_ascii_nocase(h.name, name)) return h.value;
  return std::nullopt;
}

std::string Response::charset() const {
  auto type = header("Content-Type");
  if (!type) return {};
  std::string_view rest(*type);
  while (true) {
    auto semi = rest.find(';');
    if (semi == std::string_view::npos) return {};
    rest.remove_prefix(semi + 1);
    std::string_view param = trim(rest.substr(0, rest.find(';')));
    auto eq = param.find('=');
    if (eq != std::string_view::npos && text::equals_ascii_nocase(trim(param.substr(0, eq)), "charset")) {
      std::string_view value = trim(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
  }
}

Result<std::string> Response::text() const {
  const std::string cs = charset();
  auto lossy_utf8 = [this] { return text::lossy_utf8(body); };
  if (cs.empty() || text::equals_ascii_nocase(cs, "utf-8") || text::equals_ascii_nocase(cs, "utf8"))
    return lossy_utf8();
  GIConv probe = g_iconv_open("UTF-8", cs.c_str());
  if (probe == reinterpret_cast<GIConv>(-1)) return lossy_utf8();
  g_iconv_close(probe);
  gsize written = 0;
  g_autoptr(GError) err = nullptr;
  GString out(g_convert(body.data(), static_cast<gssize>(body.size()), "UTF-8", cs.c_str(), nullptr, &written, &err));
  if (!out) return Error(err ? err->message : "conversion failed").context("Couldn't read the answer as " + cs);
  return std::string(out.get(), written);
}

std::string_view reason_phrase(long status) {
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
    default: return {};
  }
}

}  // namespace platform::net
