// The page the window serves, and the bridge script injected into it.
#pragma once

namespace platform::window::page {
extern const char* const kIndexHtml;
extern const char* const kBaseCss;
extern const char* const kBridgeJs;
}  // namespace platform::window::page
