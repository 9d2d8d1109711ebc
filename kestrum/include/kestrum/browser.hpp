// Opening web pages in the user's browser, for plain web addresses only.
#pragma once

#include <string_view>

#include "platform/process.hpp"

namespace kestrum::browser {

// An http or https address (scheme in any case) after trimming, holding no
// white space and none of the characters "'`|^<>.
bool is_web_url(std::string_view text);

// Starts "xdg-open" with the trimmed address when is_web_url accepts it; a
// short-lived thread waits for the opener. Answers whether it started one.
bool open(std::string_view text);
// `runner` must outlive the opener's thread.
bool open(platform::process::Runner& runner, std::string_view text);

}  // namespace kestrum::browser
