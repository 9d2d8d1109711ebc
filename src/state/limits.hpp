// Size caps for reading a site's files, which anyone who wrote the folder chose.
#pragma once

#include <cstddef>

namespace quillary::state {

// Posts, bundles' index files and social companions.
inline constexpr std::size_t kPostFileCap = std::size_t{16} << 20;
// Settings, plan and record files.
inline constexpr std::size_t kSettingsFileCap = std::size_t{4} << 20;

}  // namespace quillary::state
