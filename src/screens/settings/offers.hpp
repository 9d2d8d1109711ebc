// The gateway's region offers: which regions it runs the model in, and at what price.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json.hpp"
#include "platform/net.hpp"
#include "platform/result.hpp"

namespace quillary::tovu {

struct RegionOffer {
  std::string id;  // as the gateway wrote it
  double multiplier = 1;
  std::int64_t tokens_per_credit = 10000;
  bool operator==(const RegionOffer&) const = default;
};

// The request's outcome: the offers, or the error text.
using Offers = std::variant<std::vector<RegionOffer>, std::string>;

inline constexpr std::int64_t kDefaultTokensPerCredit = 10000;

// The offers of the answer's `data` array whose id is one of the known regions.
std::vector<RegionOffer> parse_offers(const platform::json::Json& data, std::int64_t tokens_per_credit);

// GET {api root}/models with the key as bearer token (15 s).
platform::net::Request offers_request(const std::string& api_root, const std::string& key);
// The outcome of that request: "tovu is unreachable: {}", "tovu returned {}: {}", or the offers.
Offers read_offers(const platform::Result<platform::net::Response>& answer);

// Sends the request to the gateway and reads the answer. Blocking: run it on the pool.
Offers regions(const std::string& key);

}  // namespace quillary::tovu
