/*
 * Turns drafts into published files and runs the site's commands afterwards. publish_due takes the
 * planned drafts, gates them with held_back and hands them to publish_post, which rewrites the
 * text, moves a lone file or a whole bundle folder, drops the plan entry and then calls
 * run_allowed for the publish and deploy commands. Social posts go through publish_social_post and
 * run no commands. Name and target checks come before a post file is written. The state shared
 * between calls is the list of command variables.
 */
#include "api/publish.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "api/media.hpp"
#include "api/names.hpp"
#include "api/queue.hpp"
#include "api/text.hpp"
#include "checks/checks.hpp"
#include "frontmatter/frontmatter.hpp"
#include "plan/plan.hpp"
#include "state/posts.hpp"
#include "state/trust.hpp"

namespace quillary::api::publish {

namespace fm = quillary::frontmatter;
namespace fs = platform::fs;
namespace dates = platform::dates;
using platform::Done;
using platform::Error;
using platform::Result;
using state::ProjectConfig;

namespace {

// Head and tail together must stay within the whole limit, or they could overlap. With these
// values 601 characters become 350 + 3 + 200 = 553, leaving out 51 from the middle.
constexpr std::size_t kWholeOutput = 600;
constexpr std::size_t kOutputHead = 350;
constexpr std::size_t kOutputTail = 200;

bool exists_at(const stdfs::path& path) {
  std::error_code ec;
  auto st = stdfs::symlink_status(path, ec);
  return !ec && st.type() != stdfs::file_type::not_found;
}

// The same place: equal once normalised, or two names of one existing file.
bool same_place(const stdfs::path& a, const stdfs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code ec;
  return stdfs::equivalent(a, b, ec);
}

Done make_folder(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return Error(folder.string() + ": " + ec.message());
  return {};
}

// rename(2) that never replaces what is already at the target.
int rename_new(const stdfs::path& from, const stdfs::path& to) {
  // The test and the rename are one step in the kernel, so a target made after an exists_at check
  // is still kept: the call returns -1 with errno set to EEXIST.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

// Only the last extension is swapped: "hello.en.md" gives "hello.en.social.json".
// queue::save_social builds the name the same way, and the two must stay alike or companions are
// left behind.
stdfs::path companion_of(stdfs::path post) {
  post.replace_extension(".social.json");
  return post;
}

// Moves the draft's companion file beside the published file. Best effort: it
// is deleted only once its content is safely at the new place.
void move_companion(const stdfs::path& draft, const stdfs::path& published, const fs::ReplaceOptions& write) {
  stdfs::path from = companion_of(draft);
  stdfs::path to = companion_of(published);
  std::error_code ec;
  if (!stdfs::is_regular_file(from, ec) || exists_at(to)) return;
  if (rename_new(from, to) == 0) return;
  // The rename can fail where a copy works, as between two file systems. The source is unlinked
  // last, so a failed read or write leaves it untouched.
  auto bytes = fs::read_regular(from, state::kPostFileCap);
  if (!bytes) return;
  if (!fs::replace(to, *bytes, write)) return;
  ::unlink(from.c_str());
}

Error already_in_blog(const stdfs::path& target) { return platform::fail(target.string() + " is already in the blog"); }

// Built on first use, so start-up order between files doesn't matter. No lock guards it:
// set_command_variables replaces the whole list and has to finish before run_command reads it.
std::vector<std::pair<std::string, std::string>>& command_variables() {
  static std::vector<std::pair<std::string, std::string>> variables;
  return variables;
}

}  // namespace

std::string CommandRun::not_run(std::string_view command, bool asked_here) {
  return std::string(command) +
         " not run: " + std::string(asked_here ? state::trust::kNotAllowedYet : state::trust::kNotAllowed);
}

void set_command_variables(std::vector<std::pair<std::string, std::string>> variables) {
  command_variables() = std::move(variables);
}

// The trimmed text is both what the trust check sees and what runs. A blank command gives none,
// which publish_post treats differently from a run that wasn't allowed.
std::optional<CommandRun> run_allowed(const stdfs::path& site, std::string_view command, const Options& options) {
  std::string trimmed(text::trim(command));
  if (trimmed.empty()) return std::nullopt;
  if (!state::trust::command_allowed(site, trimmed))
    return CommandRun{.command = trimmed, .output = CommandRun::not_run(trimmed), .ok = false, .allowed = false};
  return run_command(site, trimmed, options);
}

std::string Published::summary(const Published& given, bool asked_here) {
  Published published = given;
  if (asked_here)
    for (auto* run : {&published.publish, &published.deploy})
      if (*run && !(*run)->allowed) (*run)->output = CommandRun::not_run((*run)->command, true);
  std::string shown = text::lossy(published.file.filename());
  std::string folder = text::lossy(published.file.parent_path().filename());
  if (is_index_name(shown) && !folder.empty()) shown = folder + "/" + shown;
  std::string line;
  // Allowed is tested before ok: a run that wasn't allowed also has ok false and would otherwise
  // read as a failure.
  if (!published.publish) {
    line = "Published " + shown + ".";
  } else if (!published.publish->allowed) {
    line = "Published " + shown + "; " + published.publish->output + ".";
  } else if (published.publish->ok) {
    line = "Published " + shown + "; " + published.publish->command + " ran.";
  } else {
    line = "Published " + shown + ", but " + published.publish->command + " failed: " + published.publish->output;
  }
  if (published.deploy) {
    if (!published.deploy->allowed) line += " The deploy command " + published.deploy->output + ".";
    else line += published.deploy->ok ? " Deployed." : " The deploy failed: " + published.deploy->output;
  }
  return line;
}

std::string command_shell() {
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0' || !fs::is_utf8(shell)) return "/bin/sh";
  return shell;
}

std::string prepare_output(std::string_view out, std::string_view err) {
  std::string chosen = text::lossy(out);
  if (text::trim(chosen).empty()) chosen = text::lossy(err);
  std::string_view trimmed = text::trim(chosen);
  if (text::chars(trimmed) <= kWholeOutput) return std::string(trimmed);
  return std::string(text::first_chars(trimmed, kOutputHead)) + " \u2026 " +
         std::string(text::last_chars(trimmed, kOutputTail));
}

std::optional<CommandRun> run_command(const stdfs::path& site, std::string_view command) {
  return run_command(site, command, Options{});
}

std::optional<CommandRun> run_command(const stdfs::path& site, std::string_view command, const Options& options) {
  std::string trimmed(text::trim(command));
  if (trimmed.empty()) return std::nullopt;
  // The command is one argument, so the shell itself parses its quotes, pipes and "&&"; -l makes
  // it a login shell, which reads the user's profile.
  platform::process::Command child{
      .argv = {command_shell(), "-lc", trimmed},
      .cwd = site,
      .timeout = options.command_limit,
  };
  for (const auto& [key, value] : command_variables()) child.env.emplace_back(key, value);
  platform::process::Runner& runner = options.runner ? *options.runner : platform::process::system_runner();
  auto outcome = runner.run(child);
  // Here the runner itself failed, for instance to start the shell. Its error becomes the output,
  // and allowed keeps its default of true, so summary words it as a failure.
  if (!outcome) return CommandRun{trimmed, outcome.error().full(), false};
  std::string output = prepare_output(outcome->out, outcome->err);
  if (outcome->end == platform::process::Outcome::End::timed_out)
    output = output.empty() ? "timed out" : output + " (timed out)";
  return CommandRun{trimmed, std::move(output), outcome->ok()};
}

bool has_date_prefix(std::string_view name) {
  if (name.size() < 11) return false;
  for (std::size_t i = 0; i < 11; ++i) {
    bool dash = i == 4 || i == 7 || i == 10;
    char c = name[i];
    if (dash ? c != '-' : (c < '0' || c > '9')) return false;
  }
  return true;
}

std::string published_name(std::string_view name, bool date_in_filename, const dates::Date& day) {
  if (!date_in_filename || has_date_prefix(name)) return std::string(name);
  return dates::format(day, "%Y-%m-%d") + "-" + std::string(name);
}

std::string published_text(std::string_view draft, const ProjectConfig& settings, const std::optional<plan::When>& time,
                           const dates::LocalDateTime& now) {
  // Read once from the draft, so the edits below are decided by what it held before them. A draft
  // flag is turned off where present but not introduced.
  fm::Fields f = fm::fields(draft);
  std::string text(draft);
  if (f.count("status") > 0 || settings.drafts == state::Drafts::folder)
    text = fm::edit(text, "status", fm::Field::Text{"published"}, settings.front_matter);
  if (f.count("draft") > 0) text = fm::edit(text, "draft", fm::Field::Bool{false}, settings.front_matter);
  // When no time is given the new date follows the old one's form: a previous value with a "T"
  // gets date, time and offset, and a missing one gets the plain day.
  std::string previous = fm::text(f, "date").value_or("");
  std::string date = time ? time->blog_date(previous) : queue::today_like(previous, now);
  return fm::edit(text, "date", fm::Field::Text{date}, settings.front_matter);
}

Result<Published> publish_post(const stdfs::path& site, std::string_view lang, std::string_view name,
                               const ProjectConfig& settings, const std::optional<plan::When>& time) {
  return publish_post(site, lang, name, settings, time, Options{});
}

// A name with a folder is a bundle, renamed as a whole; a plain name is one file, written at its
// new place and then removed from the old. Failures up to there are errors and leave the plan
// entry. A failing command afterwards is reported inside Published, since the post is already out.
Result<Published> publish_post(const stdfs::path& site, std::string_view lang, std::string_view name,
                               const ProjectConfig& settings, const std::optional<plan::When>& time,
                               const Options& options) {
  if (Done inside = inside_folder(name); !inside) return std::move(inside).error();
  // Read once, so the date in the text and the one in the file name can't fall on different days
  // around midnight.
  dates::LocalDateTime now = options.now.value_or(dates::now_local());
  auto [queue, blog] = ProjectConfig::resolve_paths(settings, site, lang);
  stdfs::path draft = queue / name;
  // Both ends of the move stay in the site, or nothing moves.
  for (const stdfs::path& end : {draft, blog / name})
    if (Done inside = fs::check_within(site, end); !inside) return std::move(inside).error();
  auto text = state::posts::read_post_file(site, draft);
  if (!text) return std::move(text).error();
  std::string changed = published_text(*text, settings, time, now);
  fs::ReplaceOptions write{.sys = options.sys, .within = site};

  Published published;
  // inside_folder has refused a leading slash, so the first piece isn't empty. For
  // "hello/index.md" the folder "hello" moves, with its pictures and other index files; for
  // "a/b/index.md" it is "a".
  std::size_t slash = name.find('/');
  if (slash != std::string_view::npos) {
    std::string folder(name.substr(0, slash));
    stdfs::path source = queue / folder;
    stdfs::path target = blog / folder;
    bool same = same_place(source, target);
    // Checked before the index is rewritten, so a refused bundle stays a draft.
    if (!same && exists_at(target)) return already_in_blog(target);
    if (Done written = fs::replace(draft, changed, write); !written) return std::move(written).error();
    if (!same) {
      if (Done made = make_folder(blog); !made) return std::move(made).error();
      if (rename_new(source, target) != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY) return already_in_blog(target);
        return Error(std::strerror(errno)).context(source.string());
      }
    }
    published.file = blog / name;
  } else {
    dates::Date day = time ? time->day() : now.date;
    stdfs::path target = blog / published_name(name, settings.date_in_filename, day);
    bool same = same_place(target, draft);
    // Another post of that name is never written over.
    if (!same && exists_at(target)) return already_in_blog(target);
    // The new file is written before the draft is unlinked, so a failed write leaves the draft in
    // place.
    if (Done made = make_folder(blog); !made) return std::move(made).error();
    if (Done written = fs::replace(target, changed, write); !written) return std::move(written).error();
    if (!same) {
      if (::unlink(draft.c_str()) != 0) return fs::os_error(draft, errno);
      move_companion(draft, target, write);
    }
    published.file = target;
  }

  plan::forget(site, lang, name);
  published.publish = run_allowed(site, settings.publish_command, options);
  // Without a publish command the deploy still runs. A publish run that failed or wasn't allowed
  // has ok false and holds it back.
  if (settings.deploy_after_publish && (!published.publish || published.publish->ok))
    published.deploy = run_allowed(site, settings.deploy_command, options);
  return published;
}

std::string held_back(const state::Post& draft, const stdfs::path& site, const ProjectConfig& settings) {
  auto issues = checks::check(draft, site, settings);
  std::string messages;
  for (const auto* issue : checks::problems(issues)) {
    if (!messages.empty()) messages += ' ';
    messages += issue->message;
  }
  return messages;
}

std::vector<DueOutcome> publish_due(const stdfs::path& site) { return publish_due(site, Options{}); }

// Settings and plan are loaded once, and one post's failure doesn't stop the ones after it. A
// draft that is gone is dropped from the plan without an outcome; the other paths through the loop
// each add one under the plan key.
std::vector<DueOutcome> publish_due(const stdfs::path& site, const Options& options) {
  ProjectConfig settings = ProjectConfig::load(site);
  plan::Plan schedule = plan::Plan::load(site);
  Options at = options;
  if (!at.now) at.now = dates::now_local();

  std::vector<DueOutcome> results;
  for (const auto& [lang, name] : plan::Plan::due(schedule, *at.now)) {
    std::string key = plan::post_key(lang, name);
    stdfs::path draft = ProjectConfig::resolve_paths(settings, site, lang).first / name;
    // A draft behind a link out of the site waits, planned, until the user allows the link in the window.
    if (auto out = state::trust::outside(site, draft)) {
      results.emplace_back(key, platform::fail(out->message()));
      continue;
    }
    std::error_code ec;
    // This has to follow the link check, or a draft behind a link not yet allowed could be taken
    // for missing and lose its planned time.
    if (!stdfs::is_regular_file(draft, ec)) {
      plan::forget(site, lang, name);
      continue;
    }
    // Only the due draft is read, the way the whole site's load has it.
    auto draft_post = state::posts::find_draft(site, lang, name);
    state::Post* found = draft_post ? &*draft_post : nullptr;
    if (found == nullptr) {
      // A planned file that is no draft (already published, or outside the drafts)
      // is never published again unchecked.
      plan::forget(site, lang, name);
      results.emplace_back(key, platform::fail("it isn't among the unpublished posts, so it was taken off the plan"));
      continue;
    }
    // The time is cleared so the next run doesn't find the post due and report it again; it has to
    // be planned anew once its problems are solved.
    if (std::string messages = held_back(*found, site, settings); !messages.empty()) {
      (void)plan::update(site, lang, name, [](plan::Entry& entry) { entry.publish_at.reset(); });
      results.emplace_back(key, platform::fail("held back and unscheduled: " + messages));
      continue;
    }
    // No time is passed, so the post is dated by the moment of this run and not by its planned
    // time. publish_post drops the plan entry after the move, so a failure before that leaves it
    // planned.
    results.emplace_back(key, publish_post(site, lang, name, settings, std::nullopt, at));
  }
  return results;
}

// Social posts take yaml front matter and keep their file name, with no date prefix. The order
// matters: checks, media, new file, then removal of the source and the plan entry.
Done publish_social_post(const stdfs::path& site, const ProjectConfig& settings, state::Channel channel,
                         std::string_view lang, std::string_view file_name, const std::optional<plan::When>& time) {
  if (Done inside = inside_folder(file_name); !inside) return inside;
  auto [queue, posted] = ProjectConfig::resolve_social_paths(settings, site, channel, lang);
  stdfs::path source = queue / file_name;
  stdfs::path target = posted / file_name;
  // Read first, so a draft behind a link out of the site that isn't allowed is refused with where it leads.
  auto text = queue::read_post(site, source);
  if (!text) return std::move(text).error();
  for (const stdfs::path& end : {source, target})
    if (Done inside = fs::check_within(site, end); !inside) return inside;
  if (Done made = make_folder(target.parent_path()); !made) return made;
  std::string changed = fm::edit(*text, "status", fm::Field::Text{"published"}, fm::Format::yaml);
  std::string date = time ? time->social_date() : queue::today_like("");
  changed = fm::edit(changed, "date", fm::Field::Text{date}, fm::Format::yaml);
  // Tested before move_media, so a refused post keeps its pictures beside it. The media then move
  // ahead of the text because the text must list the names they have afterwards.
  if (exists_at(target)) return platform::fail(target.string() + " is already among the posted ones");
  auto moved = media::move_media(changed, source.parent_path(), target.parent_path());
  if (!moved) return std::move(moved).error();
  if (Done written = fs::replace(target, *moved, {.within = site}); !written) return written;
  if (::unlink(source.c_str()) != 0) return fs::os_error(source, errno);
  plan::forget_social(site, channel, lang, file_name);
  return {};
}

}  // namespace quillary::api::publish
