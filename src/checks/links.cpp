// The link check: every outside address of a post asked once, all at once.
#include <algorithm>
#include <exception>
#include <optional>

#include "checks/checks.hpp"
#include "platform/net.hpp"
#include "platform/rt/pool.hpp"
#include "platform/rt/spawn.hpp"
#include "quillary/build_info.hpp"

namespace quillary::checks {

namespace net = platform::net;

namespace {

const std::string kUserAgent = std::string("Quillary/") + build::kVersion + " (link check)";
// The client's ordinary behaviour: redirects are followed, within reason.
constexpr int kRedirects = 10;
// Only the status matters; a page's first megabyte is all that is read of it.
constexpr std::size_t kMostBody = std::size_t{1} << 20;

bool answers_well(long status) { return status >= 200 && status <= 399; }

bool timed_out(const platform::Error& error) {
  std::string all = error.full();
  return all.find("Timeout was reached") != std::string::npos || all.find("timed out") != std::string::npos;
}

platform::Result<net::Response> ask(const std::string& method, const std::string& address,
                                    const LinkCheckOptions& options) {
  net::Request request{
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
  };
  return net::send(request);
}

std::optional<Issue> probe(const std::string& address, const LinkCheckOptions& options) {
  auto head = ask("HEAD", address, options);
  if (head && answers_well(head->status)) return std::nullopt;
  auto get = ask("GET", address, options);
  if (!get) {
    if (timed_out(get.error())) return Issue{address + " didn't answer.", Level::warning};
    return Issue{address + " couldn't be reached.", Level::warning};
  }
  if (answers_well(get->status)) return std::nullopt;
  std::string status = std::to_string(get->status);
  std::string_view reason = platform::net::reason_phrase(get->status);
  if (!reason.empty()) status += " " + std::string(reason);
  return Issue{address + " answers " + status + ".", Level::warning};
}

platform::rt::Task<std::optional<Issue>> probe_task(std::string address, LinkCheckOptions options) {
  // The job is a named local: g++ 12 mishandles lambda temporaries inside a co_await expression.
  auto job = [address = std::move(address), options = std::move(options)] { return probe(address, options); };
  auto awaiting = platform::rt::blocking(std::move(job));
  std::optional<Issue> issue = co_await awaiting;
  co_return issue;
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
  std::vector<platform::rt::JoinHandle<std::optional<Issue>>> running;
  for (auto& address : outside_addresses(text)) running.push_back(platform::rt::spawn(probe_task(address, options)));
  std::vector<Issue> found;
  for (auto& handle : running) {
    try {
      if (auto issue = co_await std::move(handle)) found.push_back(std::move(*issue));
    } catch (...) {
      // A task that ended without an outcome gives nothing.
    }
  }
  co_return found;
}

}  // namespace quillary::checks
