/*
 * Sends one article to one blog platform and records the resulting copy. An earlier copy found in
 * the site's record normally makes the request an update, and its absence a creation. Each
 * platform's branch builds its request, sends it and reads the answer into a Copy. The save comes
 * last, so a failed send leaves the record untouched. File access and network waits run on the
 * pool while this coroutine is suspended.
 */
#include "crosspost/flow.hpp"

#include <chrono>

#include "crosspost/requests.hpp"
#include "platform/rt/pool.hpp"

namespace quillary::crosspost {

using platform::fail;
using platform::Result;

namespace {

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

platform::rt::Task<Result<Copy>> crosspost(Accounts accounts, std::filesystem::path site, std::string lang,
                                           std::string name, Target target, Article article, FlowOptions options) {
  const Endpoints& endpoints = options.endpoints;
  if (!configured(target, accounts))
    co_return fail(label(target, endpoints) + " isn't set up: add the account in ⚙ Settings → Cross-posting");
  // Without a site the record would land in the working folder.
  if (site.empty()) co_return fail("no site is open");

  // A record that exists but does not read would be lost by the save after the
  // send, and the next send would then make a duplicate copy: stop first.
  auto record = co_await platform::rt::blocking([&site] { return Record::load_checked(site); });
  if (!record) co_return std::move(record).error().context("the record of copies can't be read");
  Copies copies = Record::copies(*record, lang, name);
  std::optional<Copy> existing;
  if (auto it = copies.find(target); it != copies.end()) existing = it->second;

  auto client = make_client();
  if (!client) co_return std::move(client).error();
  client->ca_file = options.ca_file;
  client->timeout = options.timeout;

  // Starts as a failure that the branch taken below replaces; a Copy or a reading error takes its
  // place.
  Result<Copy> copy = fail("");
  switch (target) {
    case Target::devto: {
      auto answer = co_await send(*client, devto_request(accounts, article, existing, endpoints));
      if (!answer) co_return std::move(answer).error();
      copy = devto_copy(*answer, endpoints);
      break;
    }
    case Target::hashnode: {
      auto answer = co_await send(*client, hashnode_request(accounts, article, existing, endpoints));
      if (!answer) co_return std::move(answer).error();
      copy = hashnode_copy(*answer, endpoints);
      break;
    }
    case Target::wordpress: {
      Request pretty = wordpress_request(accounts, article, existing);
      // Built before the send, because pretty is moved away there.
      Request fallback = wordpress_rest_route(accounts, pretty);
      auto sending = send_or_fallback(*client, std::move(pretty), std::move(fallback));
      auto answer = co_await std::move(sending);
      if (!answer) co_return std::move(answer).error();
      copy = wordpress_copy(*answer);
      break;
    }
    case Target::ghost: {
      // One issue time serves both Ghost tokens, the one for the fetch and the one for the write.
      std::int64_t issued_at = options.issued_at.value_or(now_seconds());
      std::optional<GhostExisting> update;
      if (existing) {
        // Ghost wants the copy's current updated_at with an update, so it is fetched first. The
        // status read along with it lets a draft update leave the copy published or unpublished as
        // it was.
        auto fetch = ghost_fetch_request(accounts, *existing, issued_at);
        if (!fetch) co_return std::move(fetch).error();
        auto answer = co_await send(*client, std::move(*fetch));
        if (!answer) co_return std::move(answer).error();
        if (auto updated_at = ghost_updated_at(*answer))
          update = GhostExisting{*existing, *updated_at, ghost_status(*answer)};
      }
      auto request = ghost_request(accounts, article, update, issued_at);
      if (!request) co_return std::move(request).error();
      auto answer = co_await send(*client, std::move(*request));
      if (!answer) co_return std::move(answer).error();
      copy = ghost_copy(*answer);
      break;
    }
  }
  if (!copy) co_return std::move(copy).error();

  // The platform already holds the copy here, yet a failed save is returned as the error. The
  // captured references stay valid because the coroutine's frame lives on while it waits for the
  // job.
  auto saved = co_await platform::rt::blocking([&] { return Record::save_copy(site, lang, name, target, *copy); });
  if (!saved) co_return std::move(saved).error();
  co_return std::move(*copy);
}

}  // namespace quillary::crosspost
