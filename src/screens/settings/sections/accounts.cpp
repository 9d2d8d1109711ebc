/*
 * Builds the two account forms, one for blog platforms and one for social networks, from the same
 * small helpers. Ordinary values are shown from the accounts cell and written back on each input
 * event. Keys, tokens and passwords go through secret_field() with the secrets cell instead, and
 * of the stored value it is told only whether there is one.
 */
#include "screens/settings/sections/accounts.hpp"

#include <string>

#include "state/accounts_store.hpp"

namespace quillary::screens::settings::sections {

namespace {

using Member = std::string crosspost::Accounts::*;

// Finds the field's name by comparing member pointers. A member that isn't in kSecretFields gets
// an empty name, so a new secret has to be added to that table before it is used in a form.
const char* secret_name(Member member) {
  for (const auto& f : state::kSecretFields)
    if (f.member == member) return f.name;
  return "";
}

ui::Element hint(const char* text) { return ui::p({ui::cls("settings-hint")}, text); }

// `member` picks the string that is both shown and written, while `name` is just the input's
// attribute. The handler captures the cell and the member by value because `c` is a reference that
// may be gone when the event comes.
ui::Element text_input(const AccountCells& c, Member member, const char* name, const std::string& placeholder) {
  return ui::input({ui::type("text"), ui::attr("name", name), ui::placeholder(placeholder),
                    ui::attr("spellcheck", "false"), ui::value(c.accounts.get().*member),
                    ui::on_input([cell = c.accounts, member](const ui::Event& e) {
                      // Takes the whole current value, changes one field and sets it again.
                      // Reading it at the time of the event keeps what was typed in other fields
                      // since the form was drawn.
                      auto copy = cell.peek();
                      copy.*member = e.value();
                      cell.set(std::move(copy));
                    })});
}

// The last argument is true when a value is already stored; the value itself isn't passed.
ui::Element secret(const AccountCells& c, Member member, const std::string& placeholder) {
  return secret_field(c.secrets, secret_name(member), placeholder, !(c.stored.*member).empty());
}

ui::Element cell_of(ui::Element input) { return ui::div({ui::cls("field meta-tags")}, std::move(input)); }

ui::Element row(ui::Element a, ui::Element b) {
  return ui::div({ui::cls("meta-row")}, cell_of(std::move(a)), cell_of(std::move(b)));
}

// The body's elements appear in the order given, so a hint goes after the inputs it explains.
ui::Element block(const std::string& label, std::vector<ui::Element> body) {
  return ui::div({ui::cls("settings-field")}, ui::label({}, label), std::move(body));
}

}  // namespace

ui::Element blog_accounts(const AccountCells& c) {
  using A = crosspost::Accounts;
  const std::string devto = kDevtoName;
  std::vector<ui::Element> out;
  out.push_back(
      hint("Send a published post to these platforms from its editor, with your site's address as canonical "
           "so search engines credit the original. The keys stay on this computer."));
  out.push_back(block(devto + " API key", {secret(c, &A::devto_key, devto + " → Settings → Extensions")}));
  out.push_back(
      block("Hashnode", {row(secret(c, &A::hashnode_token, "Personal access token"),
                             text_input(c, &A::hashnode_publication, "hashnode_publication", "Publication ID"))}));
  out.push_back(block("WordPress", {text_input(c, &A::wordpress_url, "wordpress_url", "https://yourblog.wordpress.com"),
                                    row(text_input(c, &A::wordpress_user, "wordpress_user", "User name"),
                                        secret(c, &A::wordpress_password, "Application password")),
                                    hint("An application password, from Users → Profile in WordPress — not the one "
                                         "you log in with.")}));
  out.push_back(block("Ghost", {row(text_input(c, &A::ghost_url, "ghost_url", "https://yourblog.ghost.io"),
                                    secret(c, &A::ghost_key, "Admin API key (id:secret)")),
                                hint("From Settings → Integrations → Add custom integration in Ghost.")}));
  out.push_back(ui::label(
      {ui::cls("settings-check")},
      ui::input({ui::type("checkbox"), ui::attr("name", "as_draft"), ui::flag("checked", c.accounts.get().as_draft),
                 ui::on_change([cell = c.accounts](const ui::Event& e) {
                   // The same copy, change and set as in text_input(), which can't be used here
                   // because as_draft is a bool and Member points to strings.
                   auto copy = cell.peek();
                   copy.as_draft = e.checked();
                   cell.set(std::move(copy));
                 })}),
      "Send copies as drafts, to publish there after a look"));
  return ui::fragment(std::move(out));
}

// Uses the same accounts cell as blog_accounts(), so typing a handle here keeps the blog fields
// and the draft setting in that value.
ui::Element social_accounts(const AccountCells& c) {
  using A = crosspost::Accounts;
  return ui::fragment(
      {block("Bluesky", {row(text_input(c, &A::bluesky_handle, "bluesky_handle", "you.bsky.social"),
                             secret(c, &A::bluesky_password, "App password")),
                         hint("An app password from Bluesky's Settings → Privacy and security → App passwords. Posts "
                              "a post's short teaser from its preview.")}),
       block("Mastodon", {row(text_input(c, &A::mastodon_instance, "mastodon_instance", "mastodon.social"),
                              secret(c, &A::mastodon_token, "Access token")),
                          hint("From Preferences → Development → New application, with write:statuses.")})});
}

}  // namespace quillary::screens::settings::sections
