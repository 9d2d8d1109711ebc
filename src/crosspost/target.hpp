// The blog platforms posts are copied to, and when each counts as set up.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "crosspost/endpoints.hpp"
#include "state/accounts.hpp"

namespace quillary::crosspost {

// In this order in the editor's row and in the record file.
enum class Target { devto, hashnode, wordpress, ghost };
inline constexpr std::array<Target, 4> kTargets = {Target::devto, Target::hashnode, Target::wordpress, Target::ghost};

// "devto", "hashnode", "wordpress", "ghost": the record file's and the tool's name.
std::string_view key(Target target);
std::optional<Target> target_from_key(std::string_view key);
// The name shown to the user: the devto label, "Hashnode", "WordPress", "Ghost".
std::string label(Target target, const Endpoints& endpoints = default_endpoints());
// Whether the fields the platform needs are filled in.
bool configured(Target target, const Accounts& accounts);

}  // namespace quillary::crosspost
