// The accounts for copying posts to blog platforms and for posting teasers to Bluesky and Mastodon. Every input
// writes straight into the dialog's accounts cell; the secret fields go through their own edits (see
// secret_input.hpp) and never show what is stored.
#pragma once

#include "crosspost/target.hpp"
#include "screens/settings/sections/secret_input.hpp"
#include "state/accounts.hpp"

namespace quillary::screens::settings::sections {

// The dialog's accounts: the editable copy (secret fields left empty), the edits of the secrets, and the
// accounts as stored (only whether each secret is set is looked at).
struct AccountCells {
  ui::Cell<crosspost::Accounts> accounts;
  ui::Cell<SecretEdits> secrets;
  crosspost::Accounts stored;
};

// How the devto platform is named.
inline constexpr const char* kDevtoName = "DEV";

ui::Element blog_accounts(const AccountCells& c);
ui::Element social_accounts(const AccountCells& c);

}  // namespace quillary::screens::settings::sections
