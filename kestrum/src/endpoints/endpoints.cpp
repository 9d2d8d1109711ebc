/*
 * Gives the gateway and website addresses, each from an environment variable when its value passes
 * both checks, else from the built-in constant. An override may use https with any host, but plain
 * http only with a loopback host.
 */
#include "kestrum/endpoints.hpp"

#include <cstdlib>

#include "kestrum/browser.hpp"
#include "platform/text.hpp"

namespace kestrum::endpoints {

namespace {

constexpr const char* kGateway = "https://tovu.orvendel.com";
constexpr const char* kWebsite = "https://orvendel.com";

std::string setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (!value || !browser::is_web_url(value) || !acceptable_override(value)) return fallback;
  std::string address(value);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

bool acceptable_override(std::string_view address) {
  const std::string a = platform::text::lower_ascii(address);
  // The prefix is 8 characters long, so something must follow it.
  if (a.rfind("https://", 0) == 0) return a.size() > 8;
  if (a.rfind("http://", 0) != 0) return false;
  std::string_view authority(a);
  authority.remove_prefix(7);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host == "localhost" || host == "[::1]") return true;
  // 127.d.d.d, four decimal parts.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  std::size_t i = 0;
  // After the last part i is one past the size and the loop ends. A trailing dot leaves i equal to
  // the size, which gives an empty part and refuses "127.0.0.1.".
  while (i <= host.size()) {
    std::size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(i, end - i);
    // At most three digits keep n below 1000, so it can't overflow.
    if (part.empty() || part.size() > 3) return false;
    int n = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n > 255) return false;
    ++parts;
    i = end + 1;
  }
  return parts == 4;
}

std::string gateway() { return setting("TOVU_GATEWAY_URL", kGateway); }

std::string website() { return setting("ORVENDEL_WEBSITE_URL", kWebsite); }

}  // namespace kestrum::endpoints
