// The font families this machine has, for the page's font lists.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::window::fonts {

// Whether fontconfig has a font of `family` itself (any case); a family it only substitutes does not count.
bool installed(std::string_view family);

// A CSS font-family list without the named families `has` lacks. The engine looks up each name in a list for every
// size and weight it draws, and a name it has no font for costs a search each time. Generic families (sans-serif,
// system-ui, -apple-system, …) stay; a list left with none of its entries stays as it was.
std::string present_families(
    std::string_view list,
    const std::function<bool(std::string_view)>& has = [](std::string_view f) { return installed(f); });

}  // namespace platform::window::fonts
