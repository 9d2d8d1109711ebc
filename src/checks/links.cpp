// The link check: every outside address of a post asked once, all at once.
#include <algorithm>
#include <exception>
#include <optional>

#include "checks/checks.hpp"
#include "platform/net.hpp"
#include "quillary/build_info.hpp"

namespace quillary::checks {

namespace net = platform::net;

namespace {

const std::string kUserAgent = std::string("Quillary/") + build::kVersion + " (link check)";
// The client's ordinary behaviour: redirects are followed, within reason.
constexpr int kRedirects = 10;
// Only the status matters; a page's first megabyte is all that is read of it.
constexpr std::size_t kMostBody = std::size_t{1} << 20;

// The finding's words for a link to this machine or its network, which is never asked.
constexpr std::string_view kLocalNotChecked = "not checked: a local address";

bool answers_well(long status) { return status >= 200 && status <= 399; }

bool timed_out(const platform::Error& error) {
  std::string all = error.full();
  return all.find("Timeout was reached") != std::string::npos || all.find("timed out") != std::string::npos;
}

net::Request ask(const std::string& method, const std::string& address, const LinkCheckOptions& options) {
  return net::Request{
      .method = method,
      .url = address,
      .headers = {{"User-Agent", kUserAgent}},
      .timeout = options.timeout,
      .max_redirects = kRedirects,
      .redirect_across_origins = true,
      .ca_file = options.ca_file,
      .max_body = kMostBody,
      .cut_body = true,
      // A post's link must not make the check knock on the user's own machine or network.
      .redirect_to_local = false,
      .first_to_local = options.first_to_local,
  };
}

bool local_refused(const platform::Result<net::Response>& answer) {
  return !answer && answer.error().full().ends_with(net::kLocalAddress);
}

// The HEAD's answer is enough unless it failed or answered outside 200 to 399; a local address is not asked
// again.
bool wants_get(const platform::Result<net::Response>& head) {
  return !local_refused(head) && !(head && answers_well(head->status));
}

std::optional<Issue> finding(const std::string& address, const platform::Result<net::Response>& answer) {
  if (local_refused(answer)) return Issue{address + " " + std::string(kLocalNotChecked) + ".", Level::warning};
  if (!answer) {
    if (timed_out(answer.error())) return Issue{address + " didn't answer.", Level::warning};
    return Issue{address + " couldn't be reached.", Level::warning};
  }
  if (answers_well(answer->status)) return std::nullopt;
  std::string status = std::to_string(answer->status);
  std::string_view reason = platform::net::reason_phrase(answer->status);
  if (!reason.empty()) status += " " + std::string(reason);
  return Issue{address + " answers " + status + ".", Level::warning};
}

}  // namespace

std::vector<std::string> outside_addresses(std::string_view text) {
  std::vector<std::string> out;
  for (const Link& link : links(text))
    if (link.target.size() > 3 && link.target.starts_with("http")) out.push_back(link.target);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

platform::rt::Task<std::vector<Issue>> broken_links(std::string text) {
  return broken_links(std::move(text), LinkCheckOptions{});
}

platform::rt::Task<std::vector<Issue>> broken_links(std::string text, LinkCheckOptions options) {
  // Every address at once on one multi transfer: a HEAD each, followed by a GET in its place when the HEAD
  // did not answer well. No worker of the pool waits on the network.
  const std::vector<std::string> addresses = outside_addresses(text);
  std::vector<net::Request> heads;
  for (const auto& address : addresses) heads.push_back(ask("HEAD", address, options));
  auto then = [addresses, options](std::size_t i, const net::Request& asked,
                                   const platform::Result<net::Response>& answer) {
    std::optional<net::Request> get;
    if (asked.method == "HEAD" && wants_get(answer)) get = ask("GET", addresses[i], options);
    return get;
  };
  std::vector<Issue> found;
  try {
    auto asking = net::send_all(std::move(heads), then);
    std::vector<platform::Result<net::Response>> answers = co_await std::move(asking);
    for (std::size_t i = 0; i < answers.size() && i < addresses.size(); ++i)
      if (auto issue = finding(addresses[i], answers[i])) found.push_back(std::move(*issue));
  } catch (...) {
    // A run that ended without outcomes gives nothing.
  }
  co_return found;
}

}  // namespace quillary::checks
