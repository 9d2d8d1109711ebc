// The accounts for copying posts to blog platforms and posting to Bluesky and
// Mastodon: one flat record stored as the "crosspost" member of the user settings.
#pragma once

#include <array>
#include <string>

#include "platform/json.hpp"
#include "platform/result.hpp"

namespace quillary::crosspost {

struct Accounts {
  std::string devto_key;       // secret
  std::string hashnode_token;  // secret
  std::string hashnode_publication;
  std::string wordpress_url;
  std::string wordpress_user;
  std::string wordpress_password;  // secret
  std::string ghost_url;
  std::string ghost_key;  // secret
  bool as_draft = true;
  std::string bluesky_handle;
  std::string bluesky_password;  // secret
  std::string bluesky_service;
  std::string mastodon_instance;
  std::string mastodon_token;  // secret

  bool operator==(const Accounts&) const = default;
};

struct TextField {
  const char* name;
  std::string Accounts::*member;
};
// Every text field of Accounts, in record order.
extern const std::array<TextField, 13> kTextFields;

// Reads the "crosspost" member: an object, every member optional, texts as JSON
// strings, as_draft true or false. Any other shape is an error (the whole settings
// file is then unreadable).
platform::Result<Accounts> accounts_from_json(const platform::json::Json& value);
// The "crosspost" member as written into config.json: every field, in order.
platform::json::Ordered accounts_to_json(const Accounts& accounts);

}  // namespace quillary::crosspost
