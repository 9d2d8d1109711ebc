// Reading quillary.yaml: lenient about what is absent, strict about what is present.
#include <set>

#include "platform/fs.hpp"
#include "state/limits.hpp"
#include "platform/yaml.hpp"
#include "state/config.hpp"
#include "state/detect.hpp"
#include "state/text.hpp"

namespace quillary::state {

using platform::Done;
using platform::Error;
using platform::Result;
using platform::yaml::Node;
using platform::yaml::Style;

namespace {

// Messages start with the key in quotes, so wrong("preset", "is not a known layout") reads:
// "preset" is not a known layout.
Error wrong(std::string_view key, std::string_view what) {
  return Error("\"" + std::string(key) + "\" " + std::string(what));
}

// Any scalar passes, whatever its style, so an unquoted number such as `site_name: 2024` is taken
// as the text 2024. Only lists and mappings are refused.
Result<std::string> read_text(const Node& v, std::string_view key) {
  if (!v.is_scalar()) return wrong(key, "is not a text");
  return v.value;
}

// The plain style is required, so a quoted "true" is an error, as are yes, on, 1 and an empty
// value. Only the three spellings tried for each answer count; tRue is refused.
Result<bool> read_bool(const Node& v, std::string_view key) {
  if (v.is_scalar() && v.style == Style::plain) {
    for (std::string_view t : {"true", "True", "TRUE"})
      if (v.value == t) return true;
    for (std::string_view f : {"false", "False", "FALSE"})
      if (v.value == f) return false;
  }
  return wrong(key, "is not true or false");
}

Result<std::vector<std::string>> read_list(const Node& v, std::string_view key) {
  std::vector<std::string> out;
  // A key with nothing after it, such as `default_tags:`, is an empty list and not an error.
  if (v.is_scalar() && v.is_null()) return out;
  if (!v.is_sequence()) return wrong(key, "is not a list");
  for (const auto& item : v.items) {
    // One nested list or mapping fails the whole list; no shortened list is handed back.
    if (!item.is_scalar()) return wrong(key, "holds something other than texts");
    out.push_back(item.value);
  }
  return out;
}

// The members of a mapping by name; a name in `named` given twice is an error.
Result<std::map<std::string, const Node*>> members(const Node& mapping, std::initializer_list<std::string_view> named,
                                                   std::string_view where) {
  // The pointers lead into `mapping`, so the parsed document must outlive the returned map.
  std::map<std::string, const Node*> out;
  for (const auto& [k, v] : mapping.members) {
    if (!k.is_scalar()) continue;
    bool known = false;
    for (auto n : named) known = known || n == k.value;
    // Unknown names are passed over before the check for repeats, so a key this program doesn't
    // read may stand in the file even twice.
    if (!known) continue;
    // `where` is put in front of the message, as in: content_paths: "langs" is given twice.
    if (out.count(k.value)) return Error(std::string(where) + "\"" + k.value + "\" is given twice");
    out[k.value] = &v;
  }
  return out;
}

// Both queue and blog must be there, while suffix may be left out. The language code goes into the
// messages because several languages can have the same mistake.
Result<LangPaths> read_lang(const Node& v, const std::string& code) {
  if (!v.is_mapping()) return Error("language \"" + code + "\" is not a mapping");
  auto m = members(v, {"queue", "blog", "suffix"}, "language \"" + code + "\": ");
  if (!m) return std::move(m).error();
  LangPaths out;
  // Each name is paired with the member it fills, so one loop does the lookup, the check and the
  // assignment. The first problem in this order is the one reported.
  for (auto [name, field] : {std::pair{"queue", &LangPaths::queue}, std::pair{"blog", &LangPaths::blog},
                             std::pair{"suffix", &LangPaths::suffix}}) {
    auto it = m->find(name);
    if (it == m->end()) {
      // `name` is a char pointer here; the string_view makes this compare the characters and not
      // the addresses.
      if (std::string_view(name) != "suffix") return Error("language \"" + code + "\" has no " + name);
      continue;
    }
    auto t = read_text(*it->second, name);
    if (!t) return std::move(t).error();
    out.*field = *t;
  }
  return out;
}

// The result has two kinds of "nothing": an empty `content_paths:` gives no value, while an empty
// `langs:` inside it gives a value without languages. ProjectConfig::load() tells them apart, as
// any value here, even one without languages, makes it apply Preset::quillary when no preset is
// named.
Result<std::optional<ContentPaths>> read_content_paths(const Node& v) {
  if (v.is_scalar() && v.is_null()) return std::optional<ContentPaths>();
  if (!v.is_mapping()) return wrong("content_paths", "is not a mapping");
  auto m = members(v, {"langs"}, "content_paths: ");
  if (!m) return std::move(m).error();
  auto langs = m->find("langs");
  if (langs == m->end()) return wrong("content_paths", "has no langs");
  ContentPaths out;
  const Node& node = *langs->second;
  if (node.is_scalar() && node.is_null()) return std::optional<ContentPaths>(out);
  if (!node.is_mapping()) return wrong("langs", "is not a mapping");
  // These keys are language codes and not fixed names, so they don't go through members() and
  // every text is accepted as a code.
  for (const auto& [k, lang] : node.members) {
    if (!k.is_scalar()) return wrong("langs", "has a key that is not a text");
    auto paths = read_lang(lang, k.value);
    if (!paths) return std::move(paths).error();
    out.langs[k.value] = *paths;  // a code given twice keeps the later entry
  }
  return std::optional<ContentPaths>(out);
}

// The top-level keys that from_yaml() looks up. members() drops a name that isn't listed here, so
// a new setting needs both an entry here and a read in from_yaml(); with the read alone it would
// always seem absent.
const std::initializer_list<std::string_view> kKeys = {"site_name",
                                                       "site_url",
                                                       "author",
                                                       "default_tags",
                                                       "system_prompt",
                                                       "social_enabled",
                                                       "content_paths",
                                                       "preset",
                                                       "drafts",
                                                       "front_matter",
                                                       "extension",
                                                       "bundles",
                                                       "title_heading",
                                                       "date_in_filename",
                                                       "publish_command",
                                                       "post_url",
                                                       "linkedin_dir",
                                                       "deploy_command",
                                                       "deploy_after_publish",
                                                       "images_dir",
                                                       "images_url",
                                                       "blog",
                                                       "hidden_networks"};

// The one top-level mapping of a settings text; none for an empty document.
Result<const Node*> top(const std::vector<Node>& docs) {
  // A null pointer is a success that means "nothing set", kept apart from an error. The pointer
  // returned otherwise leads into `docs`, which the caller has to keep.
  if (docs.empty()) return static_cast<const Node*>(nullptr);
  if (docs.size() > 1) return Error("more than one YAML document");
  const Node& root = docs.front();
  // A document that holds only null, for example one made of comments, counts as empty too.
  if (root.is_scalar() && root.is_null()) return static_cast<const Node*>(nullptr);
  if (!root.is_mapping()) return Error("the settings are not a mapping");
  return &root;
}

}  // namespace

// Parses the text, finds the top mapping, indexes its known keys and then fills the fields group
// by group. The first bad value ends the work with its error, so a caller never gets half-filled
// settings. `docs` has to live to the end, since `root` and `m` only point into it.
Result<ProjectConfig> from_yaml(std::string_view text) {
  auto docs = platform::yaml::parse(text);
  if (!docs) return std::move(docs).error();
  auto root = top(*docs);
  if (!root) return std::move(root).error();
  ProjectConfig s;
  // The test above asks whether top() failed; this one asks whether there was a mapping at all.
  // Without one the defaults of ProjectConfig are the answer.
  if (!*root) return s;
  auto m = members(**root, kKeys, "");
  if (!m) return std::move(m).error();

  for (auto [key, field] : {std::pair{"site_name", &ProjectConfig::site_name},
                            {"site_url", &ProjectConfig::site_url},
                            {"author", &ProjectConfig::author},
                            {"system_prompt", &ProjectConfig::system_prompt},
                            {"extension", &ProjectConfig::extension},
                            {"publish_command", &ProjectConfig::publish_command},
                            {"post_url", &ProjectConfig::post_url},
                            {"linkedin_dir", &ProjectConfig::linkedin_dir},
                            {"deploy_command", &ProjectConfig::deploy_command},
                            {"images_dir", &ProjectConfig::images_dir},
                            {"images_url", &ProjectConfig::images_url}}) {
    // An absent key leaves the field at its default; the groups below do the same.
    if (auto it = m->find(key); it != m->end()) {
      auto t = read_text(*it->second, key);
      if (!t) return std::move(t).error();
      s.*field = std::move(*t);
    }
  }
  for (auto [key, field] : {std::pair{"social_enabled", &ProjectConfig::social_enabled},
                            {"bundles", &ProjectConfig::bundles},
                            {"title_heading", &ProjectConfig::title_heading},
                            {"date_in_filename", &ProjectConfig::date_in_filename},
                            {"deploy_after_publish", &ProjectConfig::deploy_after_publish},
                            {"blog", &ProjectConfig::blog}}) {
    if (auto it = m->find(key); it != m->end()) {
      auto b = read_bool(*it->second, key);
      if (!b) return std::move(b).error();
      s.*field = *b;
    }
  }
  for (auto [key, field] : {std::pair{"default_tags", &ProjectConfig::default_tags},
                            {"hidden_networks", &ProjectConfig::hidden_networks}}) {
    if (auto it = m->find(key); it != m->end()) {
      auto l = read_list(*it->second, key);
      if (!l) return std::move(l).error();
      s.*field = std::move(*l);
    }
  }
  if (auto it = m->find("content_paths"); it != m->end()) {
    auto c = read_content_paths(*it->second);
    if (!c) return std::move(c).error();
    // An empty `content_paths:` ends here as no value, the same as leaving the key out.
    s.content_paths = std::move(*c);
  }
  if (auto it = m->find("preset"); it != m->end()) {
    const Node& v = *it->second;
    // An empty `preset:` counts as absent, so load() goes on to choose a layout. `drafts` has no
    // such exception, and an empty value there is an error.
    if (!(v.is_scalar() && v.is_null())) {
      auto p = v.is_scalar() ? Preset::from_key(v.value) : std::nullopt;
      if (!p) return wrong("preset", "is not a known layout");
      s.preset = *p;
    }
  }
  if (auto it = m->find("drafts"); it != m->end()) {
    const Node& v = *it->second;
    // The style isn't looked at, so a quoted "folder" is as good as a plain one, but the case of
    // the letters has to match.
    if (v.is_scalar() && v.value == "folder") s.drafts = Drafts::folder;
    else if (v.is_scalar() && v.value == "flag") s.drafts = Drafts::flag;
    else return wrong("drafts", "is neither folder nor flag");
  }
  if (auto it = m->find("front_matter"); it != m->end()) {
    const Node& v = *it->second;
    auto f = v.is_scalar() ? frontmatter::format_from_name(v.value) : std::nullopt;
    if (!f) return wrong("front_matter", "is neither yaml nor toml");
    s.front_matter = *f;
  }
  return s;
}

// Looks for the name alone and skips the checks of from_yaml(), so a bad value under another key,
// or a second document, doesn't hide it. Each failure on the way gives no name and no error.
std::optional<std::string> site_name_in_settings(const stdfs::path& settings_file) {
  auto text = platform::fs::read_regular_text(settings_file, kSettingsFileCap);
  if (!text) return std::nullopt;
  auto docs = platform::yaml::parse(*text);
  if (!docs || docs->empty() || !docs->front().is_mapping()) return std::nullopt;
  std::optional<std::string> name;
  for (const auto& [k, v] : docs->front().members)
    if (k.is_scalar() && k.value == "site_name" && v.is_scalar()) {
      auto trimmed = text::trim(v.value);
      // The loop runs on after a match, so the last scalar site_name decides: `Foo` followed by a
      // blank one gives no name.
      name = trimmed.empty() ? std::nullopt : std::optional<std::string>(std::string(trimmed));
    }
  return name;
}

// Gives settings in every case: those of the file if it can be read, else neutral(site). If they
// name no preset, one is applied, from content_paths or from what detect_preset() finds in the
// folder, and the outcome is saved where that can't overwrite a file that failed to load.
ProjectConfig ProjectConfig::load(const stdfs::path& site) {
  auto path = config_path(site);
  std::error_code ec;
  // A failed check counts as present. Taken as absent, a file that merely couldn't be examined
  // would be open to overwriting below.
  bool present = stdfs::exists(path, ec) || ec;
  // Saving is allowed if there is no file yet or, further down, once the file was read in full. A
  // file that is there but doesn't parse keeps its contents for the user to mend.
  bool may_save = !present;
  bool read = false;
  ProjectConfig settings;
  if (present) {
    auto text = platform::fs::read_regular_text(path, kSettingsFileCap);
    // A read error is passed on as a failed parse, so a single test covers both.
    auto parsed = text ? from_yaml(*text) : Result<ProjectConfig>(std::move(text).error());
    if (parsed) {
      settings = std::move(*parsed);
      read = may_save = true;
    }
  }
  if (!read) settings = neutral(site);
  // A named preset settles the layout: nothing is detected and nothing is written.
  if (settings.preset) return settings;
  if (read && settings.content_paths) {
    apply_preset(settings, Preset::quillary, site, true);
  } else {
    auto found = detect::detect_preset(site);
    // With no layout recognised the settings go back unsaved, so the next load looks again.
    if (!found) return settings;
    apply_preset(settings, *found, site, false);
  }
  if (may_save) save(settings, site);
  return settings;
}

}  // namespace quillary::state
