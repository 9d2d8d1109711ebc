#include "mcp/gateway.hpp"

#include "state/names.hpp"

namespace quillary::mcp::gateway {

using platform::fail;
using platform::rt::Task;

namespace {

// The drafting services that send these requests are not part of this build yet;
// every tool that needs them says so instead of writing anything.
constexpr const char* NO_MODEL = "Quillary's model isn't available in this build: give the text instead";

}  // namespace

std::pair<std::string, std::string> post_messages(const state::ProjectConfig& settings, const std::string& lang,
                                                  const std::string& title, const std::string& summary) {
  std::string system = settings.system_prompt + " Write entirely in " + state::language_name(lang) + ".";
  std::string user = "Write a blog post with this title: \"" + title + "\"\nSummary / angle: " + summary +
                     "\n\nOutput ONLY the markdown body (no frontmatter). Start directly with the first paragraph. "
                     "Structure: intro, 3-4 sections with ## headings, a conclusion. Aim for ~600-800 words.";
  return {system, user};
}

Task<platform::Result<std::string>> post_body(state::ProjectConfig settings, std::string lang, std::string title,
                                              std::string summary) {
  (void)post_messages(settings, lang, title, summary);
  co_return fail(NO_MODEL);
}

Task<platform::Result<state::SocialPosts>> teasers(std::string, std::string, std::string, std::string) {
  co_return fail(NO_MODEL);
}

Task<platform::Result<std::string>> social_post(state::Channel, state::ProjectConfig, std::string, std::string,
                                                std::string, std::string) {
  co_return fail(NO_MODEL);
}

}  // namespace quillary::mcp::gateway
