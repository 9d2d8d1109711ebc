/*
 * Looks up regions in a fixed table and asks the gateway which region ids are unavailable. A
 * failed request gives no list at all, while a reply that arrives but has the wrong shape gives an
 * empty one.
 */
#include "kestrum/region.hpp"

#include "kestrum/endpoints.hpp"
#include "kestrum/http.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"

namespace kestrum::region {

namespace {
constexpr std::array<Region, 3> kRegions{{
    {"europe", "\U0001F1EA\U0001F1FA", "Europe", "\U0001F1EA\U0001F1FA Europe"},
    {"china", "\U0001F1E8\U0001F1F3", "China", "\U0001F1E8\U0001F1F3 China"},
    {"usa", "\U0001F1FA\U0001F1F8", "United States", "\U0001F1FA\U0001F1F8 United States"},
}};
}  // namespace

const std::array<Region, 3>& all() { return kRegions; }

std::optional<Region> find(std::string_view id) {
  // Surrounding space is ignored but case is not: " usa " is found, "USA" is not.
  std::string_view wanted = platform::text::trim_unicode(id);
  for (const auto& r : kRegions)
    if (r.id == wanted) return r;
  return std::nullopt;
}

std::vector<std::string> parse_closed(std::string_view body) {
  std::vector<std::string> closed;
  auto parsed = platform::json::parse(body);
  if (!parsed.ok()) return closed;
  const auto& value = parsed->value;
  if (!value.is_object()) return closed;
  auto list = value.find("regions");
  if (list == value.end() || !list->is_array()) return closed;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    auto available = entry.find("available");
    auto id = entry.find("id");
    // Only an explicit false closes a region. An entry with available missing, or set to a string
    // such as "no", is skipped and so counts as open.
    if (available == entry.end() || !available->is_boolean() || available->get<bool>()) continue;
    if (id == entry.end() || !id->is_string()) continue;
    // The id is passed on as sent, without a check against the table.
    closed.push_back(id->get<std::string>());
  }
  return closed;
}

std::string regions_address() { return endpoints::gateway() + "/v1/regions"; }

platform::rt::Task<std::optional<std::vector<std::string>>> fetch_closed() {
  auto body = co_await http::get_ok(regions_address(), std::chrono::seconds(10), "regions");
  if (!body) co_return std::nullopt;
  co_return parse_closed(*body);
}

}  // namespace kestrum::region
