// Reading heads made of simple one-line `key: value` / `key = value` entries
// without the full YAML or TOML readers. Posts are listed after every change and
// almost all heads look like this, so the common case avoids building a parse
// tree. Anything the quick readers are not sure about is left to the full ones.
#pragma once

#include <optional>
#include <string_view>

#include "frontmatter/frontmatter.hpp"

namespace quillary::frontmatter::detail {

// The fields of a flat head, exactly as the full reader gives them; none when
// the head holds anything beyond the simple forms (the caller then uses the full reader).
std::optional<Fields> flat_yaml_fields(std::string_view head);
std::optional<Fields> flat_toml_fields(std::string_view head);

// The full readers, for any head.
Fields yaml_fields(std::string_view head);
Fields toml_fields(std::string_view head);

}  // namespace quillary::frontmatter::detail
