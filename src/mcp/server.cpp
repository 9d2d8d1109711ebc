/*
 * Connects the protocol server to the application's tools. The server record carries the
 * instructions and a callback that lists the tools; serve passes incoming calls to call, which
 * runs the named tool and then, if it succeeded and isn't marked as read-only, syncs the media
 * library with the posts on disk. The sync can't change the tool's outcome.
 */
#include "mcp/server.hpp"

#include <unistd.h>

#include "library/sync.hpp"
#include "mcp/args.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/tools.hpp"
#include "platform/rt/pool.hpp"
#include "state/posts.hpp"
#include "quillary/build_info.hpp"

namespace quillary::mcp {

namespace {

// The adjacent literals are joined into one string, so each piece but the last ends with its own
// space. The text names tools and arguments such as list_posts, post_now and lang, so renaming one
// means editing it here too.
constexpr const char* INSTRUCTIONS =
    "Quillary manages a website's blog as markdown files: drafts wait, per language, until they are published; "
    "LinkedIn, X, Instagram and TikTok posts are kept the same way, each on its own, not tied to a blog post. Some "
    "folders are kept for social posts only: project says so (blog: false). Start with project, which gives the "
    "site, its languages and its writing brief. Every tool takes an optional project, the absolute path of the "
    "site's folder, defaulting to the one open in Quillary; lang is a language code project lists; filename is the "
    "post's file name as list_posts gives it (my-post.md, my-post.mdx, or my-post/index.md). Quillary never posts "
    "to a network itself: post_now gives what posting takes, for posting in the user's browser with their yes. Ask "
    "the user before publishing, scheduling or deleting. Before calling these tools, read the quillary skill if one "
    "is available: it has the confirmation rules, defaults and report layouts that these instructions leave out.";

// A name that isn't in the table counts as not read-only, so doubt leads to an extra sync rather
// than a missed one.
bool reads_only(const std::string& name) {
  const tools::Tool* tool = tools::find(name);
  return tool && tool->effect == tools::Effect::reads;
}

}  // namespace

const ::kestrum::mcp::Server& server() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid for every caller.
  static const ::kestrum::mcp::Server record{"quillary", build::kVersion, INSTRUCTIONS, [] { return tools::tools(); },
                                             true};
  return record;
}

platform::rt::Task<::kestrum::mcp::Outcome> call(::kestrum::mcp::Call c) {
  // Tasks and jobs are made before they are awaited: g++ 12 destroys temporaries
  // of a co_await expression twice.
  auto running = run(c.name, c.arguments);
  ::kestrum::mcp::Outcome outcome = co_await std::move(running);
  if (!outcome || reads_only(c.name)) co_return outcome;
  // The site is resolved again from the same arguments, because the outcome doesn't carry it. If
  // that fails, the tool's answer is returned without a sync.
  auto site = project_path(c.arguments);
  if (!site) co_return outcome;
  std::string folder = site->string();
  // Captures the folder by copy, so the job has its own string wherever it runs.
  auto catch_up = [folder] {
    try {
      library::sync(folder, state::posts::load_posts(folder));
    } catch (...) {
      // The library catching up is a courtesy; the tool's own answer stands.
    }
  };
  auto syncing = platform::rt::blocking(std::move(catch_up));
  co_await syncing;
  co_return outcome;
}

// The lambda captures nothing and only forwards, so each call's coroutine owns the Call moved into
// it.
platform::rt::Task<void> serve() {
  ::kestrum::mcp::AsyncHandler handler = [](::kestrum::mcp::Call c) { return call(std::move(c)); };
  auto serving = server().serve_async(std::move(handler), STDIN_FILENO);
  co_await std::move(serving);
}

}  // namespace quillary::mcp
