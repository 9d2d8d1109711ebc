/*
 * Tests parts of the settings dialog without the dialog: first the plain functions behind them,
 * then the sections mounted through small components. Those components take cells that the test
 * also holds, so an event fired on an input can be checked in the cell, and the new state of the
 * cell on the page. The page is read again after settle, once a change has been drawn.
 */
#include <gtest/gtest.h>

#include "platform/ui/headless.hpp"
#include "screens/settings/sections/accounts.hpp"
#include "screens/settings/sections/model.hpp"
#include "screens/settings/sections/tabs.hpp"

namespace quillary::screens::settings::sections {
namespace {

using List = std::vector<std::string>;

TEST(TabsField, TogglingANetwork) {
  struct Row {
    List hidden;
    const char* key;
    bool shown;
    List after;
  };
  // The results fit one rule: every copy of the key is taken out, and a network being hidden is
  // then added once at the end. So {"x", "x"} becomes {} when shown and {"x"} when hidden.
  const Row rows[] = {
      {{}, "x", false, {"x"}},
      {{"x"}, "instagram", false, {"x", "instagram"}},
      {{"x", "instagram"}, "x", true, {"instagram"}},
      {{"x", "x"}, "x", true, {}},
      {{"x", "x"}, "x", false, {"x"}},
      {{"X", "tiktok"}, "x", false, {"X", "tiktok", "x"}},  // case counts: "X" is no key and stays
  };
  for (const auto& r : rows) EXPECT_EQ(toggle_network(r.hidden, r.key, r.shown), r.after) << r.key;
}

struct TabsProps {
  ui::Cell<bool> blog;
  ui::Cell<List> hidden;
  bool operator==(const TabsProps&) const = default;
};
ui::Element Tabs(ui::Scope&, const TabsProps& p) { return ui::div({}, tabs_field(p.blog, p.hidden)); }

TEST(TabsField, BoxesFollowTheCells) {
  TabsProps p{ui::Cell(true), ui::Cell(List{"X", "tiktok"})};
  ui::Headless h;
  h.mount(Tabs, p);
  auto boxes = h.find_all(".settings-checks input");
  // The blog's box comes first, then one for each of four networks, with TikTok last.
  ASSERT_EQ(boxes.size(), 5u);
  std::vector<bool> checked;
  for (const auto& b : boxes) checked.push_back(b.attr("checked").has_value());
  EXPECT_EQ(checked, (std::vector<bool>{true, true, true, true, false})) << "a capital X hides nothing";
  boxes[0].fire("change", {{"checked", false}});
  h.settle();
  EXPECT_FALSE(p.blog.peek());
  // The boxes are looked up anew because the change before has redrawn them. Showing TikTok
  // removes just its key; the unknown "X" stays in the list.
  h.find_all(".settings-checks input")[4].fire("change", {{"checked", true}});
  h.settle();
  EXPECT_EQ(p.hidden.peek(), List{"X"});
}

TEST(ModelSection, PriceNotes) {
  struct Row {
    double multiplier;
    std::int64_t per_credit;
    const char* note;
  };
  // A post is taken as 3000 tokens. Times 5 that is 15000, or 1.5 credits at 10000 tokens each,
  // shown as 2. The note never goes below 1 credit, a token count of zero or less acts as 1, and a
  // price too large for a 64-bit integer stops at its highest value.
  const Row rows[] = {
      {1, 10000, "≈ 1 credit a post"},
      {5, 10000, "≈ 2 credits a post"},
      {1, 1000, "≈ 3 credits a post"},
      {0, 10000, "≈ 1 credit a post"},
      {-3, 10000, "≈ 1 credit a post"},
      {1, 0, "≈ 3000 credits a post"},
      {1, 1, "≈ 3000 credits a post"},
      {1, -5, "≈ 3000 credits a post"},
      {1e300, 1, "≈ 9223372036854775807 credits a post"},
  };
  for (const auto& r : rows) EXPECT_EQ(price_note(r.multiplier, r.per_credit), r.note) << r.multiplier;
}

// The notes come in a fixed order, Europe, China, United States, whatever the order of the offers.
TEST(ModelSection, RegionNotes) {
  auto notes = [](const std::optional<tovu::Offers>& offers, const List& closed) {
    List out;
    for (const auto& e : region_list(offers, closed)) out.push_back(e.note);
    return out;
  };
  EXPECT_EQ(notes(std::nullopt, {}), (List{"…", "…", "…"}));
  // A closed region says so even before the offers are there, and also when the gateway does offer
  // it, as with "usa" below.
  EXPECT_EQ(notes(std::nullopt, {"china"}), (List{"…", "Coming soon", "…"}));
  EXPECT_EQ(notes(tovu::Offers(std::string("tovu returned 500 Internal Server Error: ")), {}),
            (List{"price unknown", "price unknown", "price unknown"}));
  // " europe" with its blank matches no region. Of the two "usa" offers the first counts: 5 at
  // 10000 gives 2 credits, where the second would give 300.
  const tovu::Offers offers = std::vector<tovu::RegionOffer>{{" europe", 1, 10000}, {"usa", 5, 10000}, {"usa", 1, 10}};
  EXPECT_EQ(notes(offers, {"usa"}), (List{"not offered", "not offered", "Coming soon"}));
  EXPECT_EQ(notes(offers, {}), (List{"not offered", "not offered", "≈ 2 credits a post"}));
}

struct ModelProps {
  ui::Cell<state::LlmProvider> provider;
  ui::Cell<SecretEdits> key;
  std::optional<std::string> error;
  bool operator==(const ModelProps&) const = default;
};
ui::Element Model(ui::Scope&, const ModelProps& p) {
  // Looked up from the cell each time the component is drawn, so a click on a region button moves
  // the active mark.
  const auto current = kestrum::region::find(p.provider.get().region);
  return ui::div({}, model_section(region_list(std::nullopt, {"china"}), current, p.error, p.provider,
                                   KeyState{false, false}, p.key));
}

TEST(ModelSection, ButtonsHintAndAnUnknownRegion) {
  // The capital letter makes this an unknown region: no button is active, and the error is not
  // shown either until a region is chosen.
  ModelProps p{ui::Cell(state::LlmProvider{"Europe"}), ui::Cell(SecretEdits{}), "tovu is unreachable: refused"};
  ui::Headless h;
  h.mount(Model, p);
  EXPECT_FALSE(h.find(".region.active").exists()) << "ids are lower case";
  EXPECT_EQ(h.find_all(".settings-hint").size(), 1u) << "no region hint, only the key's";
  EXPECT_TRUE(h.find("button[data-region=china]").attr("disabled"));
  EXPECT_EQ(h.find("button[data-region=china]").attr("title"), "Coming soon");
  EXPECT_EQ(h.find("button[data-region=usa]").attr("title"), "tovu, in United States");

  h.find("button[data-region=europe]").click();
  h.settle();
  EXPECT_EQ(p.provider.peek().region, "europe");
  EXPECT_EQ(h.find(".region.active").attr("data-region"), "europe");
  auto hints = h.find_all(".settings-hint");
  // The region's hint and the error have joined the hint for the key.
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_NE(hints[0].text().find("Europe. Which model runs there is tovu's choice. A post is about 3000 tokens; a "
                                 "translation is two calls."),
            std::string::npos)
      << hints[0].text();
  EXPECT_EQ(hints[1].text(), "tovu is unreachable: refused");
}

struct AccountsProps {
  AccountCells cells;
  // Any two compare equal, so a change can only come through the cells, which is all this test
  // needs.
  bool operator==(const AccountsProps&) const { return true; }
};
ui::Element Accounts(ui::Scope&, const AccountsProps& p) {
  return ui::div({}, blog_accounts(p.cells), social_accounts(p.cells));
}

TEST(AccountSections, TypedAsIsSecretsApart) {
  crosspost::Accounts stored;
  stored.bluesky_service = "https://pds.example";
  stored.ghost_key = "id:beef";
  // The copy being edited has no ghost_key, while the stored accounts do: a secret reaches the
  // form's copy neither from the store nor from typing.
  AccountsProps p{
      {ui::Cell(crosspost::Accounts{.bluesky_service = "https://pds.example"}), ui::Cell(SecretEdits{}), stored}};
  ui::Headless h;
  h.mount(Accounts, p);
  h.find("[name=wordpress_url]").input("  https://blog.example  ");
  h.find("[name=as_draft]").fire("change", {{"checked", false}});
  h.find("[name=devto_key]").input(" k ");
  h.settle();
  // The blanks around the address stay; nothing is trimmed while typing.
  EXPECT_EQ(p.cells.accounts.peek().wordpress_url, "  https://blog.example  ");
  EXPECT_FALSE(p.cells.accounts.peek().as_draft);
  EXPECT_EQ(p.cells.accounts.peek().devto_key, "") << "secrets are kept apart from the copy";
  EXPECT_EQ(p.cells.secrets.peek().at("devto_key"), (SecretEdit{" k ", false}));
  EXPECT_EQ(resolved(p.cells.secrets.peek(), "devto_key", ""), " k ");
  EXPECT_EQ(resolved(p.cells.secrets.peek(), "ghost_key", "id:beef"), "id:beef") << "not retyped: kept";

  // Typing and then emptying a secret keeps the stored one; Clear empties it.
  h.find("[name=ghost_key]").input("x");
  // Emptying the field removes the edit altogether instead of recording an empty secret, so the
  // stored key would still be used.
  h.find("[name=ghost_key]").input("");
  h.settle();
  EXPECT_FALSE(p.cells.secrets.peek().contains("ghost_key"));
  h.find("button[data-secret=ghost_key]").click();
  h.settle();
  // After Clear there is an edit again, and it resolves to an empty text instead of falling back
  // to the stored key.
  EXPECT_EQ(resolved(p.cells.secrets.peek(), "ghost_key", "id:beef"), "");
  EXPECT_EQ(p.cells.accounts.peek().bluesky_service, "https://pds.example");
  EXPECT_EQ(h.find_all("input[type=password]").size(), 6u);
}

}  // namespace
}  // namespace quillary::screens::settings::sections
