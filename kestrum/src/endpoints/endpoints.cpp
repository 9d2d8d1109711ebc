#include "kestrum/endpoints.hpp"

#include <cstdlib>

#include "kestrum/browser.hpp"

namespace kestrum::endpoints {

namespace {

constexpr const char* kGateway = "https://tovu.orvendel.com";
constexpr const char* kWebsite = "https://orvendel.com";

std::string setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (!value || !browser::is_web_url(value)) return fallback;
  std::string address(value);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

}  // namespace

std::string gateway() { return setting("TOVU_GATEWAY_URL", kGateway); }

std::string website() { return setting("ORVENDEL_WEBSITE_URL", kWebsite); }

}  // namespace kestrum::endpoints
