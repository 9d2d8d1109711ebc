// What the outbound requests share: the client settings of one flow or post,
// answer reading (status text, the first 300 characters) and text helpers.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/net.hpp"
#include "platform/result.hpp"
#include "quillary/build_info.hpp"

namespace quillary::crosspost {

// The settings every request of one flow goes out with.
struct Client {
  std::string user_agent = std::string("Quillary/") + build::kVersion;
  std::chrono::milliseconds timeout{30'000};
  std::string ca_file;  // extra trusted authorities (tests)
};
// The client a flow or a direct post builds; a failure would be returned as is.
platform::Result<Client> make_client();

// "404 Not Found"; a code without a standard phrase is given alone.
std::string status_text(long status);
// At most `count` Unicode characters of UTF-8 text, never splitting one.
std::string first_chars(std::string_view text, size_t count);
// The answer's JSON: a status outside 200-299 fails with "{status}: {first 300
// characters}", a body that is not JSON with "the answer wasn't JSON".
platform::Result<platform::json::Json> answer_json(const platform::net::Response& response);

// Unicode white space trimmed from both ends.
std::string trimmed(std::string_view text);
// Every trailing "/" removed.
std::string without_trailing_slashes(std::string_view text);
// "https://" put before an address that does not start with "http://" or "https://".
std::string with_scheme(std::string_view address);
// Characters (Unicode scalar values) in UTF-8 text.
size_t char_count(std::string_view text);

// The platform request for a Client: no redirect is followed, since every one of
// these requests carries a credential (a 3xx answer fails as a status).
platform::net::Request net_request(const Client& client, std::string method, std::string url);

}  // namespace quillary::crosspost
