// The "Model" field: one button per gateway region with its flag, name and price note, the hint under it, and
// the gateway key, kept in the secret store.
#pragma once

#include <kestrum/region.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screens/settings/offers.hpp"
#include "screens/settings/sections/secret_input.hpp"
#include "state/app_config.hpp"

namespace quillary::screens::settings::sections {

inline constexpr std::int64_t kTokensPerPost = 3000;
inline constexpr const char* kComingSoon = "Coming soon";

struct RegionEntry {
  kestrum::region::Region region;
  std::string note;
  bool operator==(const RegionEntry&) const = default;
};

// "≈ {} {} a post" for one offer.
std::string price_note(double multiplier, std::int64_t tokens_per_credit);
// The note of each of kestrum's regions, in kestrum's order.
std::vector<RegionEntry> region_list(const std::optional<tovu::Offers>& offers, const std::vector<std::string>& closed);

// What the dialog knows of the gateway key: whether one is stored (none until the store was read) and whether
// TOVU_API_KEY is set, which wins over it.
struct KeyState {
  std::optional<bool> stored;
  bool from_environment = false;
  bool operator==(const KeyState&) const = default;
};
inline constexpr const char* kKeyField = "tovu_api_key";

ui::Element model_section(const std::vector<RegionEntry>& list, const std::optional<kestrum::region::Region>& current,
                          const std::optional<std::string>& error, ui::Cell<state::LlmProvider> provider,
                          const KeyState& key, ui::Cell<SecretEdits> key_edit);

}  // namespace quillary::screens::settings::sections
