/*
 * Asks the gateway for its region offers and turns the answer into either a list or one error
 * text. regions() builds the request, sends it and gives the answer to read_offers(), which checks
 * the connection, then the status, and leaves the `data` array to parse_offers().
 */
#include "screens/settings/offers.hpp"

#include <kestrum/region.hpp>

#include <limits>

#include "api/generate.hpp"

namespace quillary::tovu {

using platform::json::Json;

// Unusable items are skipped one by one and the rest keep their order. The same tokens_per_credit
// goes into each offer; data that isn't an array gives an empty list.
std::vector<RegionOffer> parse_offers(const Json& data, std::int64_t tokens_per_credit) {
  std::vector<RegionOffer> out;
  if (!data.is_array()) return out;
  for (const auto& item : data) {
    if (!item.is_object()) continue;
    auto id = item.find("id");
    if (id == item.end() || !id->is_string() || !kestrum::region::find(id->get<std::string>())) continue;
    RegionOffer offer{id->get<std::string>(), 1, tokens_per_credit};
    // A missing or non-numeric multiplier leaves the 1 set above.
    if (auto m = item.find("multiplier"); m != item.end() && m->is_number()) offer.multiplier = m->get<double>();
    out.push_back(std::move(offer));
  }
  return out;
}

platform::net::Request offers_request(const std::string& api_root, const std::string& key) {
  platform::net::Request request;
  request.method = "GET";
  request.url = api_root + "/models";
  // Without a key there is nothing to show the gateway: it answers for anonymous callers as it sees fit.
  if (!key.empty()) request.headers.push_back({"Authorization", "Bearer " + key});
  request.headers.push_back({"X-Client-App", "quillary"});
  request.headers.push_back({"X-Task", "text"});
  request.timeout = std::chrono::seconds(15);
  return request;
}

Offers read_offers(const platform::Result<platform::net::Response>& answer) {
  if (!answer) return "tovu is unreachable: " + answer.error().full();
  Json body;
  // A body that can't be parsed leaves `body` null. With an error status the message part is then
  // empty; with a 2xx status the result is an empty list, not an error.
  if (auto parsed = platform::json::parse(answer->body)) body = parsed->value;
  if (answer->status < 200 || answer->status > 299) {
    std::string message;
    if (body.is_object())
      if (auto e = body.find("error"); e != body.end() && e->is_object())
        if (auto m = e->find("message"); m != e->end() && m->is_string()) message = m->get<std::string>();
    return "tovu returned " + std::to_string(answer->status) + " " +
           std::string(platform::net::reason_phrase(answer->status)) + ": " + message;
  }
  std::int64_t per_credit = kDefaultTokensPerCredit;
  Json data;
  if (body.is_object()) {
    if (auto t = body.find("tokens_per_credit"); t != body.end()) {
      // Only a whole number that fits; a float such as 10000.0 counts as missing.
      if (t->is_number_unsigned()) {
        // A value above the signed maximum would change in the cast, so the default of 10000 is
        // kept instead.
        if (t->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          per_credit = static_cast<std::int64_t>(t->get<std::uint64_t>());
      } else if (t->is_number_integer()) {
        per_credit = t->get<std::int64_t>();
      }
    }
    if (auto d = body.find("data"); d != body.end()) data = *d;
  }
  return parse_offers(data, per_credit);
}

Offers regions(const std::string& key) {
  auto answer = platform::net::send(offers_request(api::generate::gateway().base, key));
  return read_offers(answer);
}

}  // namespace quillary::tovu
