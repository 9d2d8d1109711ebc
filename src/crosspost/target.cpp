/*
 * Switches over the target give its fixed key, its shown label and the account fields it needs;
 * the lookup by name runs on the same keys, so the two directions can't disagree.
 */
#include "crosspost/target.hpp"

#include "frontmatter/whitespace.hpp"

namespace quillary::crosspost {

std::string_view key(Target target) {
  switch (target) {
    case Target::devto: return "devto";
    case Target::hashnode: return "hashnode";
    case Target::wordpress: return "wordpress";
    case Target::ghost: return "ghost";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new target lacks a case.
  return "";
}

// The match is exact: "ghost" gives Target::ghost, "Ghost" gives nullopt.
std::optional<Target> target_from_key(std::string_view name) {
  for (Target t : kTargets)
    if (key(t) == name) return t;
  return std::nullopt;
}

std::string label(Target target, const Endpoints& endpoints) {
  switch (target) {
    case Target::devto: return endpoints.devto_label;
    case Target::hashnode: return "Hashnode";
    case Target::wordpress: return "WordPress";
    case Target::ghost: return "Ghost";
  }
  return "";
}

bool configured(Target target, const Accounts& a) {
  auto filled = [](const std::string& s) { return !frontmatter::detail::is_blank(s); };
  switch (target) {
    case Target::devto: return filled(a.devto_key);
    case Target::hashnode: return filled(a.hashnode_token) && filled(a.hashnode_publication);
    case Target::wordpress: return filled(a.wordpress_url) && filled(a.wordpress_user) && filled(a.wordpress_password);
    // An empty key holds no colon, so it fails here without a blank test of its own.
    case Target::ghost: return filled(a.ghost_url) && a.ghost_key.find(':') != std::string::npos;
  }
  return false;
}

}  // namespace quillary::crosspost
