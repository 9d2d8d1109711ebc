/*
 * Turns the account record into JSON and back by walking one table of name and member-pointer
 * pairs, so a text field listed there is both read and written. The one boolean, as_draft, is
 * outside the table and handled by hand in both directions. Reading stops at the first member of
 * the wrong type and gives an error instead of a partly filled record.
 */
#include "state/accounts.hpp"

#include <utility>

namespace quillary::crosspost {

using platform::Error;

const std::array<TextField, 13> kTextFields = {{
    {"devto_key", &Accounts::devto_key},
    {"hashnode_token", &Accounts::hashnode_token},
    {"hashnode_publication", &Accounts::hashnode_publication},
    {"wordpress_url", &Accounts::wordpress_url},
    {"wordpress_user", &Accounts::wordpress_user},
    {"wordpress_password", &Accounts::wordpress_password},
    {"ghost_url", &Accounts::ghost_url},
    {"ghost_key", &Accounts::ghost_key},
    {"bluesky_handle", &Accounts::bluesky_handle},
    {"bluesky_password", &Accounts::bluesky_password},
    {"bluesky_service", &Accounts::bluesky_service},
    {"mastodon_instance", &Accounts::mastodon_instance},
    {"mastodon_token", &Accounts::mastodon_token},
}};

platform::Result<Accounts> accounts_from_json(const platform::json::Json& value) {
  if (!value.is_object()) return Error("\"crosspost\" is not an object");
  Accounts out;
  for (const auto& field : kTextFields) {
    auto it = value.find(field.name);
    // An absent member keeps its default from Accounts, an empty text here.
    if (it == value.end()) continue;
    if (!it->is_string()) return Error(std::string("\"crosspost\": \"") + field.name + "\" is not a text");
    out.*field.member = it->get<std::string>();
  }
  if (auto it = value.find("as_draft"); it != value.end()) {
    if (!it->is_boolean()) return Error("\"crosspost\": \"as_draft\" is not true or false");
    out.as_draft = it->get<bool>();
  }
  return out;
}

platform::json::Ordered accounts_to_json(const Accounts& a) {
  platform::json::Ordered out = platform::json::Ordered::object();
  for (const auto& field : kTextFields) {
    out[field.name] = a.*field.member;
    // Written right after ghost_key because Ordered keeps insertion order and as_draft follows
    // ghost_key in the record.
    if (std::string_view(field.name) == "ghost_key") out["as_draft"] = a.as_draft;
  }
  return out;
}

}  // namespace quillary::crosspost
