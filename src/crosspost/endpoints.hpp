// The fixed addresses of the outside services, as one record with built-in
// defaults so that tests can point every one of them at a local server.
#pragma once

#include <string>

namespace quillary::crosspost {

struct Endpoints {
  std::string devto_base = "https://dev.to";  // its /api/articles and /dashboard
  std::string devto_label = "dev.to";         // the platform's public name
  std::string hashnode_graphql = "https://gql.hashnode.com";
  std::string hashnode_site = "https://hashnode.com";   // drafts at /draft/{id}
  std::string bluesky_service = "https://bsky.social";  // when the account names none
  std::string bluesky_web = "https://bsky.app";         // post addresses /profile/{handle}/post/{key}
};

// The built-in defaults.
const Endpoints& default_endpoints();

}  // namespace quillary::crosspost
