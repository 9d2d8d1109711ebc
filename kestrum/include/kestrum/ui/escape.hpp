// Calls back on every press of Escape while the component lives (dialogs close with it).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ui/ui.hpp"

namespace kestrum::ui::escape {

// Numbers the page-side listener names "_kestrumEscape{n}", one per use.
inline std::atomic<uint64_t> NEXT{0};

void use_escape(platform::ui::Scope& s, platform::ui::Callback<> on_escape);

}  // namespace kestrum::ui::escape
