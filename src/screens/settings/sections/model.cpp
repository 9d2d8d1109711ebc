/*
 * Turns the gateway's offers and the state of its key into the dialog's model choice. region_list
 * picks a note for each region, with price_note wording an offer, and model_section draws a button
 * from each entry and puts key_field below them. Nothing is saved here: a click changes the
 * provider cell and typing changes the key's edit cell, and both wait there for the dialog's Save.
 */
#include "screens/settings/sections/model.hpp"

#include <kestrum/ui/flag.hpp>

#include <cmath>
#include <limits>

namespace quillary::screens::settings::sections {

std::string price_note(double multiplier, std::int64_t tokens_per_credit) {
  // A divisor below 2 counts as 1, which also keeps zero and negative values out of the division.
  const double per = tokens_per_credit < 2 ? 1.0 : static_cast<double>(tokens_per_credit);
  // Rounded up, so a started credit counts whole: 1.5 × 3000 / 1000 is 4.5 and reads as 5 credits.
  // A negative multiplier counts as zero.
  const double credits = std::ceil(std::max(multiplier, 0.0) * static_cast<double>(kTokensPerPost) / per);
  // The largest integer stands for a result too big to convert, because casting an out-of-range
  // double is undefined. NaN fails the comparison below as well and ends up here.
  std::int64_t n = std::numeric_limits<std::int64_t>::max();
  if (credits < 9.2e18) n = static_cast<std::int64_t>(credits);
  // Zero reads as one credit too.
  if (n < 2) return "≈ 1 credit a post";
  return "≈ " + std::to_string(n) + " credits a post";
}

std::vector<RegionEntry> region_list(const std::optional<tovu::Offers>& offers,
                                     const std::vector<std::string>& closed) {
  std::vector<RegionEntry> out;
  for (const auto& region : kestrum::region::all()) {
    RegionEntry entry{region, ""};
    // Being closed comes first: such a region gets this note even when the offers hold a price for
    // it.
    if (std::find(closed.begin(), closed.end(), region.id) != closed.end()) {
      entry.note = kComingSoon;
    } else if (!offers) {
      entry.note = "…";
    } else if (std::holds_alternative<std::string>(*offers)) {
      entry.note = "price unknown";
    } else {
      // Stays unless an offer carries this region's id; the first match wins.
      entry.note = "not offered";
      for (const auto& offer : std::get<std::vector<tovu::RegionOffer>>(*offers)) {
        if (offer.id != region.id) continue;
        entry.note = price_note(offer.multiplier, offer.tokens_per_credit);
        break;
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

namespace {

ui::Element key_field(const KeyState& key, ui::Cell<SecretEdits> key_edit) {
  std::string note;
  if (key.from_environment) {
    note = "TOVU_API_KEY is set, so that key is used; one stored here is kept for when it is not.";
  } else if (!key.stored) {
    note = "Looking for a stored key…";
  } else if (*key.stored) {
    note = "Stored in the desktop's keyring; it is never shown.";
  } else {
    note = "Kept in the desktop's keyring, never in the settings file.";
  }
  return ui::div({ui::cls("settings-field")}, ui::label({}, "tovu key"),
                 secret_field(key_edit, kKeyField, "Your tovu API key", key.stored.value_or(false)),
                 ui::p({ui::cls("settings-hint")}, note));
}

}  // namespace

ui::Element model_section(const std::vector<RegionEntry>& list, const std::optional<kestrum::region::Region>& current,
                          const std::optional<std::string>& error, ui::Cell<state::LlmProvider> provider,
                          const KeyState& key, ui::Cell<SecretEdits> key_edit) {
  std::vector<ui::Element> buttons;
  for (const auto& entry : list) {
    // The note doubles as state: this exact text disables the button, so region_list and this test
    // have to use the same constant.
    const bool soon = entry.note == kComingSoon;
    const std::string id(entry.region.id);
    buttons.push_back(
        ui::button({ui::cls(current && current->id == entry.region.id ? "region active" : "region"), ui::type("button"),
                    ui::attr("data-region", id), ui::flag("disabled", soon),
                    ui::title(soon ? std::string(kComingSoon) : "tovu, in " + std::string(entry.region.name)),
                    ui::on_click([provider, id] {
                      auto copy = provider.peek();
                      copy.region = id;
                      provider.set(copy);
                    })},
                   ui::component(kestrum::ui::flag::RegionFlag, kestrum::ui::flag::RegionFlagProps{id}),
                   ui::span({ui::cls("region-label")}, std::string(entry.region.name)),
                   ui::span({ui::cls("region-note")}, entry.note)));
  }
  // Stays empty when the chosen region is unknown, and the offers error is then not shown either.
  ui::Element about;
  if (current) {
    about = ui::div(
        {ui::cls("settings-field")},
        ui::p({ui::cls("settings-hint")}, "tovu runs the model for you in " + std::string(current->name) +
                                              ". Which model runs there is tovu's choice. A post is about " +
                                              std::to_string(kTokensPerPost) + " tokens; a translation is two calls."),
        error ? std::optional<ui::Element>(ui::p({ui::cls("settings-hint settings-error")}, *error)) : std::nullopt);
  }
  return ui::fragment({ui::div({ui::cls("settings-field")}, ui::label({}, "Model"),
                               ui::div({ui::cls("region-row")}, std::move(buttons))),
                       std::move(about), key_field(key, key_edit)});
}

}  // namespace quillary::screens::settings::sections
