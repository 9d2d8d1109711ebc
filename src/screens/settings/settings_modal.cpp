/*
 * Shows the settings dialog and writes its changes to the app's config, the secret store and the
 * site's own settings file. SettingsModal copies what it opens with into cells, the inputs edit
 * those cells, and Save gathers them into a SaveRequest that save_settings handles on the pool.
 * The SaveOutcome then comes back to update the shared config and posts cells and the note. On the
 * site's side, form_of turns the settings into text fields and apply_form turns them back, on a
 * freshly loaded copy.
 */
#include "screens/settings/settings_modal.hpp"

#include <kestrum/region.hpp>
#include <kestrum/ui/escape.hpp>
#include <kestrum/ui/flag.hpp>
#include <kestrum/ui/settings.hpp>

#include <cstdlib>

#include "api/generate.hpp"
#include "platform/fs.hpp"
#include "platform/rt/pool.hpp"
#include "platform/secrets.hpp"
#include "screens/settings/offers.hpp"
#include "screens/settings/sections/accounts.hpp"
#include "screens/settings/sections/model.hpp"
#include "screens/settings/sections/tabs.hpp"
#include "state/trust.hpp"
#include "state/accounts_store.hpp"
#include "state/text.hpp"

namespace quillary::screens::settings {

extern const char* const kSettingsStylesheet;

namespace {

using state::ProjectConfig;

std::string trimmed(std::string_view s) { return std::string(state::text::trim(s)); }

// Changes ASCII letters only, whatever the locale; other bytes, such as those of a multi-byte
// character, pass through.
std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct PresetOption {
  const char* key;
  const char* text;
};
// The keys are matched through Preset::from_key and compared with the form's preset; the texts are
// only shown. An empty key is not listed, as the dialog adds that option itself.
constexpr PresetOption kPresetOptions[] = {
    {"quillary", "Quillary folders"}, {"hugo", "Hugo"}, {"jekyll", "Jekyll"},         {"astro", "Astro"},
    {"eleventy", "Eleventy"},         {"zola", "Zola"}, {"docusaurus", "Docusaurus"}, {"next", "Next.js"},
    {"generic", "Markdown folder"},
};

ui::Element hint(std::string text) { return ui::p({ui::cls("settings-hint")}, std::move(text)); }

ui::Element field(std::string label, std::vector<ui::Element> body) {
  return ui::div({ui::cls("settings-field")}, ui::label({}, std::move(label)), std::move(body));
}

// An input bound to one text of the form.
ui::Element form_input(ui::Cell<SiteForm> form, std::string SiteForm::*member, std::string name,
                       std::string placeholder = {}) {
  // The member pointer picks the field both for showing and for writing, so one function serves
  // each text of the form.
  return ui::input({ui::type("text"), ui::attr("name", std::move(name)),
                    placeholder.empty() ? ui::none() : ui::placeholder(std::move(placeholder)),
                    ui::attr("spellcheck", "false"), ui::value(form.get().*member),
                    ui::on_input([form, member](const ui::Event& e) {
                      // The form is copied as it is at the time of typing, so that edits made to
                      // other fields since this input was drawn are not undone.
                      auto copy = form.peek();
                      copy.*member = e.value();
                      form.set(std::move(copy));
                    })});
}

// True only for a file that exists but can't be read or parsed. A missing file, an empty site or a
// failed existence check gives false, so a new folder gets no warning.
bool site_file_unreadable(const std::string& site) {
  if (site.empty()) return false;
  const auto path = state::config_path(site);
  std::error_code ec;
  if (!stdfs::exists(path, ec)) return false;
  auto text = platform::fs::read_text(path);
  return !text || !state::from_yaml(*text);
}

// The accounts as Save writes them: the dialog's fields, each secret typed anew, cleared, or as stored.
crosspost::Accounts accounts_to_save(const crosspost::Accounts& edited, const sections::SecretEdits& secrets,
                                     const crosspost::Accounts& stored) {
  // The edited copy holds its secret fields empty, so each of them has to be filled in here; one
  // left out would look like an erased secret.
  auto out = edited;
  for (const auto& f : state::kSecretFields) out.*f.member = sections::resolved(secrets, f.name, stored.*f.member);
  return out;
}

}  // namespace

// Describes where posts live, one piece per language joined by " · ". The code is put in front
// only when there are two or more languages: en and fr give "EN: … · FR: …", while en alone gives
// just the folders.
std::string layout_hint(const ProjectConfig& settings) {
  if (!settings.content_paths) return "No posts found yet.";
  const auto& langs = settings.content_paths->langs;
  std::string out;
  for (const auto& [code, paths] : langs) {
    std::string piece = langs.size() >= 2 ? upper(code) + ": " : "";
    // With the flag layout, drafts and published posts share one folder, so the queue folder is
    // not mentioned.
    if (settings.drafts == state::Drafts::flag) {
      piece += "posts in " + paths.blog + ", drafts marked draft: true";
    } else {
      piece += "drafts in " + paths.queue + ", published in " + paths.blog;
    }
    if (!out.empty()) out += " · ";
    out += piece;
  }
  return out;
}

// The opposite of apply_form: lists become text and an unknown preset becomes an empty key. A
// field added to one of the two needs its counterpart in the other, or Save would lose or ignore
// it.
SiteForm form_of(const ProjectConfig& settings, const stdfs::path& site) {
  SiteForm f;
  f.site_name = settings.site_name;
  f.site_url = settings.site_url;
  f.author = settings.author;
  // Joined with a comma and a space, which split_tags takes apart again; a tag that itself holds a
  // comma comes back as two.
  for (const auto& tag : settings.default_tags) f.tags += (f.tags.empty() ? "" : ", ") + tag;
  f.brief = settings.system_prompt;
  f.preset = settings.preset ? std::string(settings.preset->key()) : "";
  f.publish_command = settings.publish_command;
  f.deploy_command = settings.deploy_command;
  f.deploy_after = settings.deploy_after_publish;
  f.post_url = settings.post_url;
  // These are the folder and address in effect, the layout's defaults included; apply_form later
  // tells a default from a choice of the user's.
  std::tie(f.images_dir, f.images_url) = ProjectConfig::images(settings, site);
  // The list of languages must not be empty, as its first entry is taken unchecked.
  f.language = ProjectConfig::languages(settings).front();
  f.blog = settings.blog;
  f.hidden_networks = settings.hidden_networks;
  return f;
}

// Cuts at commas, trims each piece and drops the empty ones: "a, , b," gives a and b. Order and
// duplicates are kept.
std::vector<std::string> split_tags(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // The start may equal the size, which gives a last empty piece that is dropped. The step past
  // the final piece then lands on size + 1 and ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    auto piece = trimmed(text.substr(start, comma - start));
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

// Writes the form over the settings, in an order that matters: the layout first, since it may fill
// fields the form then overrides, next the texts, then the images, which are compared with the new
// layout's default, and the language last.
void apply_form(ProjectConfig& s, const SiteForm& f, const stdfs::path& site,
                const std::optional<std::string>& opening_language) {
  // The layout is applied only when it differs from the current one, so saving again without a new
  // choice doesn't run it over the settings. A key that from_key doesn't know changes nothing.
  if (auto preset = state::Preset::from_key(f.preset); preset && (!s.preset || *s.preset != *preset))
    ProjectConfig::apply_preset(s, *preset, site, false);
  s.site_name = trimmed(f.site_name);
  s.site_url = trimmed(f.site_url);
  s.author = trimmed(f.author);
  s.default_tags = split_tags(f.tags);
  s.system_prompt = trimmed(f.brief);
  s.publish_command = trimmed(f.publish_command);
  s.deploy_command = trimmed(f.deploy_command);
  s.deploy_after_publish = f.deploy_after;
  s.post_url = trimmed(f.post_url);
  s.blog = f.blog;
  s.hidden_networks = f.hidden_networks;

  // Images equal to the layout's default are stored as none, so that they follow the layout.
  const auto dir = trimmed(f.images_dir), url = trimmed(f.images_url);
  // Both must be empty before images is asked, or it could answer with the site's own values
  // instead of the layout's default.
  s.images_dir.clear();
  s.images_url.clear();
  const auto [default_dir, default_url] = ProjectConfig::images(s, site);
  // The two are stored as a pair: a change to the address alone stores the folder as well, even
  // though it equals the default.
  if (dir != default_dir || url != default_url) {
    s.images_dir = dir;
    s.images_url = url;
  }

  // Renames only while the settings still have just the language the dialog opened with. If the
  // file has gained a second language since then, the rename is skipped.
  if (opening_language && ProjectConfig::languages(s) == std::vector<std::string>{*opening_language})
    ProjectConfig::rename_language(s, *opening_language, f.language);
}

// Stores a typed key, removes a cleared one, and leaves everything alone when the edit is blank
// without a clear. The keyring is tried first and the file is the fallback, so a cleared key has
// to go from both.
platform::Done store_gateway_key(const sections::SecretEdit& edit) {
  auto& store = state::secret_store();
  platform::secrets::FileStore fallback(state::fallback_secrets_path(state::AppConfig::config_path()));
  const auto key = trimmed(edit.value);
  if (key.empty()) {
    if (!edit.clear) return {};
    // Both removals run before either result is looked at, so a failing keyring doesn't leave the
    // file's copy in place.
    auto from_store = store.remove(api::generate::kKeyName);
    auto from_file = fallback.remove(api::generate::kKeyName);
    if (!from_store) return std::move(from_store).context("the tovu key couldn't be removed from the keyring");
    if (!from_file) return std::move(from_file).context("the tovu key couldn't be removed");
    return {};
  }
  if (auto put = store.put(api::generate::kKeyName, key)) {
    (void)fallback.remove(api::generate::kKeyName);  // the keyring's copy is the one read first
    return {};
  }
  // Reached when the keyring refused the key. That refusal is not reported if the file takes it;
  // only a failure of both is an error.
  if (auto put = fallback.put(api::generate::kKeyName, key); !put)
    return std::move(put).context("the tovu key couldn't be stored");
  return {};
}

// Looks in the keyring, then in the fallback file, and not at TOVU_API_KEY. A failed read or an
// empty value counts as not stored, so this reports no errors.
bool gateway_key_stored() {
  if (auto got = state::secret_store().get(api::generate::kKeyName); got && *got && !(*got)->empty()) return true;
  platform::secrets::FileStore fallback(state::fallback_secrets_path(state::AppConfig::config_path()));
  auto got = fallback.get(api::generate::kKeyName);
  return got && *got && !(*got)->empty();
}

// Runs the parts of a save one after another and collects their errors, so one failure doesn't
// stop the rest: a config that can't be written still lets the gateway key and the site be saved.
// It blocks on files and the secret store, so the dialog calls it on the pool.
SaveOutcome save_settings(const SaveRequest& request) {
  SaveOutcome out;
  // The update is given only what differs between the opened and the edited config. The typed
  // secrets are written only after it succeeds.
  if (auto saved = state::AppConfig::update(state::AppConfig::changes(request.opened, request.config)); saved) {
    out.config_saved = true;
    out.written = std::move(*saved);
    // Only the secrets typed or cleared here change: the others stay as stored, whatever this window read.
    if (auto stored = state::write_secret_changes(request.secrets, state::AppConfig::config_path()); !stored)
      out.errors.push_back(stored.error().full());
  } else {
    out.errors.push_back(saved.error().full());
  }
  if (request.gateway_key)
    if (auto stored = store_gateway_key(*request.gateway_key); !stored) out.errors.push_back(stored.error().full());
  if (!request.site.empty()) {
    // The site's settings are loaded anew, not taken from the dialog, so fields the form doesn't
    // cover keep what the file holds now.
    auto settings = ProjectConfig::load(request.site);
    // Kept to tell below which commands this save changed; an unchanged command is not allowed
    // anew.
    const auto before = settings;
    apply_form(settings, request.form, request.site, request.opening_language);
    // A settings file that does not read is refused here, never replaced.
    if (auto saved = ProjectConfig::save_reporting(settings, request.site); saved) {
      out.hint = layout_hint(settings);
      // A command typed here is the user's own: typing it allows it for this site.
      for (auto command : {&ProjectConfig::publish_command, &ProjectConfig::deploy_command})
        if (settings.*command != before.*command)
          if (auto allowed = state::trust::allow_command(request.site, settings.*command); !allowed)
            out.errors.push_back(allowed.error().full());
    } else {
      out.errors.push_back(saved.error().full());
    }
    // Loaded even if saving the settings failed, so the posts still match the folder.
    out.posts = state::posts::load_posts(request.site);
  }
  return out;
}

// Joins the errors into one line: two of them, a and b, give "Not saved: a. b.". Parts of the save
// may have succeeded all the same.
std::string saved_note(const SaveOutcome& outcome) {
  if (outcome.errors.empty()) return kSaved;
  std::string out = "Not saved: ";
  for (size_t i = 0; i < outcome.errors.size(); ++i) out += (i ? " " : "") + outcome.errors[i] + ".";
  return out;
}

// Sets up the cells, starts the key and offers lookup, defines the layout and save handlers, then
// builds the page from top to bottom. Edits stay in this dialog's own cells until Save, so closing
// it drops them.
ui::Element SettingsModal(ui::Scope& s, const SettingsModalProps& p) {
  auto close = s.callback<>([open = p.settings_open] { open.set(false); });
  kestrum::ui::escape::use_escape(s, close);

  const auto& config = p.config.get();
  const std::string site = config.project_path.value_or("");
  auto provider = s.cell(config.provider);
  // The secret fields are never put into the page: the editable copy holds them empty.
  auto accounts = s.cell(state::without_secrets(config.crosspost));
  // What the dialog showed at first: Save writes only what differs from it.
  auto opened = s.cell(
      state::AppConfig{.provider = config.provider, .crosspost = state::without_secrets(config.crosspost)});
  auto secrets = s.cell(sections::SecretEdits{});
  auto saved = s.cell<std::string>("");
  auto saving = s.cell(false);
  auto key_state = s.cell(sections::KeyState{});
  auto key_edit = s.cell(sections::SecretEdits{});
  auto offers = s.cell<std::optional<tovu::Offers>>(std::nullopt);
  // The key is read from the keyring on the pool, then the offers are asked for with it.
  s.spawn([offers, key_state]() -> platform::rt::Task<> {
    struct Key {
      std::string value;
      bool stored = false;
    };
    Key key;
    try {
      auto job = platform::rt::blocking([] { return Key{api::generate::gateway_key(), gateway_key_stored()}; });
      key = co_await std::move(job);
    } catch (...) {
      // A failed lookup counts as no key, so the key's hint stops saying it is looking and the
      // offers are still asked for.
      key = Key{};
    }
    // A variable that is set but empty counts as not set.
    const char* env = std::getenv("TOVU_API_KEY");
    key_state.set(sections::KeyState{key.stored, env != nullptr && *env != '\0'});
    // Starts out as the error, so that an exception from the request below leaves this text to be
    // shown.
    tovu::Offers got = std::string("tovu is unreachable");
    try {
      auto job = platform::rt::blocking([value = std::move(key.value)] { return tovu::regions(value); });
      got = co_await std::move(job);
    } catch (...) {
    }
    offers.set(std::move(got));
  });
  auto closed = kestrum::ui::flag::use_closed_regions(s);

  auto loaded = s.cell_with([&] { return site.empty() ? ProjectConfig{} : ProjectConfig::load(site); });
  auto unreadable = s.cell_with([&] { return site_file_unreadable(site); });
  const auto& settings = loaded.peek();
  const auto languages = ProjectConfig::languages(settings);
  // Remembered from the opening, so Save can tell which language a changed code replaces.
  const std::string opening = languages.front();
  const bool one_language = languages.size() == 1;

  auto form = s.cell_with([&] { return form_of(settings, site); });
  auto hint_text = s.cell_with([&] { return layout_hint(settings); });
  // The blog flag and the hidden networks have cells of their own, which tabs_field writes to. The
  // form's copies of them go stale, and Save overwrites them from these cells.
  auto blog = s.cell(settings.blog);
  auto hidden = s.cell(settings.hidden_networks);

  const bool is_blog = blog.get();
  const auto& f = form.get();

  // The layout choice fills the fields that follow from it; nothing is saved.
  auto choose_layout = [form, hint_text, site](const ui::Event& e) {
    const auto key = e.value();
    auto copy = form.peek();
    if (auto preset = state::Preset::from_key(key)) {
      // The layout is tried out on a fresh load of the settings, and only the fields that follow
      // from it are copied over. Text typed into the publish command or the post address is
      // replaced, while the other fields keep what was typed.
      auto fresh = ProjectConfig::load(site);
      ProjectConfig::apply_preset(fresh, *preset, site, false);
      copy.publish_command = fresh.publish_command;
      copy.post_url = fresh.post_url;
      hint_text.set(layout_hint(fresh));
      // Image folders follow the new layout only if the site has none of its own stored.
      if (fresh.images_dir.empty()) std::tie(copy.images_dir, copy.images_url) = ProjectConfig::images(fresh, site);
    }
    copy.preset = key;
    form.set(std::move(copy));
  };

  auto save = [=, spawner = s.spawner(), config_cell = p.config, posts = p.posts] {
    // A second click while a save is running does nothing, so two saves from this dialog never
    // overlap.
    if (saving.peek()) return;
    SaveRequest request;
    request.opened = config_cell.peek();
    // Opened and edited config both start from the current shared one and differ only in provider
    // and accounts. Whatever else changed while the dialog was open is the same on both sides and
    // so is not taken for an edit.
    request.opened.provider = opened.peek().provider;
    request.opened.crosspost = opened.peek().crosspost;
    request.config = config_cell.peek();
    request.config.provider = provider.peek();
    request.config.crosspost = accounts_to_save(accounts.peek(), secrets.peek(), config_cell.peek().crosspost);
    request.site = site;
    request.form = form.peek();
    request.form.blog = blog.peek();
    request.form.hidden_networks = hidden.peek();
    // Left unset for a site with several languages, which makes apply_form skip the rename.
    if (one_language) request.opening_language = opening;
    const auto edits = secrets.peek();
    // Only names with an edit are sent. The empty fallback is never used, since each name comes
    // from the map itself; a cleared secret is sent as an empty value.
    for (const auto& [name, edit] : edits) request.secrets.push_back({name, sections::resolved(edits, name, "")});
    // Without an edit the request carries no gateway key, and the stored one is not touched.
    if (auto it = key_edit.peek().find(sections::kKeyField); it != key_edit.peek().end())
      request.gateway_key = it->second;
    saving.set(true);
    spawner.spawn([=]() -> platform::rt::Task<> {
      SaveOutcome outcome;
      try {
        auto job = platform::rt::blocking([request] { return save_settings(request); });
        outcome = co_await std::move(job);
      } catch (...) {
        // The outcome is still empty apart from this error, so the steps below change no config,
        // hint or posts and only show the note.
        outcome.errors.push_back("the settings couldn't be written");
      }
      if (outcome.written)
        config_cell.update([&](state::AppConfig& c) {
          // What is on disk now, other windows' changes included, with the secrets as this dialog left them.
          c.provider = outcome.written->provider;
          // Copied before the next line overwrites the accounts, because secrets without an edit
          // are taken from here.
          auto secrets_kept = c.crosspost;
          c.crosspost = outcome.written->crosspost;
          for (const auto& f : state::kSecretFields)
            c.crosspost.*f.member = sections::resolved(edits, f.name, secrets_kept.*f.member);
        });
      if (outcome.hint) hint_text.set(*outcome.hint);
      // Another project may have been opened while the save ran; its posts must not be replaced by
      // this site's.
      if (outcome.posts && config_cell.peek().project_path.value_or("") == request.site)
        posts.update([&](state::ProjectPosts& v) { std::swap(v, *outcome.posts); });
      // After any error the typed secrets stay in their inputs, so the user can press Save again
      // without typing them anew.
      if (outcome.errors.empty()) {
        // Saved secrets leave the page: the inputs go back to "stored".
        secrets.set({});
        key_edit.set({});
        if (request.gateway_key) {
          auto state = key_state.peek();
          state.stored = !trimmed(request.gateway_key->value).empty();
          key_state.set(state);
        }
      }
      saved.set(saved_note(outcome));
      saving.set(false);
    });
  };

  // The model section.
  const auto current = kestrum::region::find(provider.get().region);
  std::optional<std::string> offers_error;
  // Holds text only when the lookup ended in an error; while it is still running there is none.
  if (offers.get() && std::holds_alternative<std::string>(*offers.get()))
    offers_error = std::get<std::string>(*offers.get());
  std::vector<ui::Element> body;
  body.push_back(sections::model_section(sections::region_list(offers.get(), closed.get()), current, offers_error,
                                         provider, key_state.get(), key_edit));

  body.push_back(ui::h3({ui::cls("settings-section")}, is_blog ? "This site" : "This folder"));
  if (unreadable.peek())
    body.push_back(ui::p({ui::cls("settings-hint settings-error")},
                         "quillary.yaml in this folder can't be read, so Save leaves it as it is: mend the file by "
                         "hand, then open Settings again."));
  body.push_back(sections::tabs_field(blog, hidden));

  // Hiding these fields doesn't clear them: the form cell keeps their values, and Save writes them
  // whether or not they are shown.
  if (is_blog) {
    std::vector<ui::Element> options;
    // Offered only while no layout is set, so once one is chosen the list has no way back to none.
    if (f.preset.empty())
      options.push_back(ui::option({ui::value(""), ui::flag("selected", true)}, "Not recognised yet"));
    for (const auto& o : kPresetOptions)
      options.push_back(ui::option({ui::value(o.key), ui::flag("selected", f.preset == o.key)}, o.text));
    body.push_back(
        field("Built with", {ui::select({ui::attr("name", "preset"), ui::on_change(choose_layout)}, std::move(options)),
                             hint(hint_text.get())}));
  }

  {
    std::vector<ui::Element> name{form_input(form, &SiteForm::site_name, "site_name")};
    if (!is_blog) name.push_back(hint("Yours or your brand's: the model writes the posts for it."));
    body.push_back(field(is_blog ? "Site name" : "Name", std::move(name)));
  }
  if (is_blog) {
    body.push_back(field("Site address", {form_input(form, &SiteForm::site_url, "site_url", "https://example.com")}));
    body.push_back(field(
        "A post's address",
        {form_input(form, &SiteForm::post_url, "post_url"),
         ui::p({ui::cls("settings-hint")},
               "Used in the social teasers, and as the original's address on cross-posted copies. ",
               ui::code({}, "{site_url}"), " ", ui::code({}, "{lang}"), " ", ui::code({}, "{slug}"), " ",
               ui::code({}, "{year}"), " ", ui::code({}, "{month}"), " ", ui::code({}, "{day}"), " are filled in.")}));
  }
  // With several languages a single code couldn't say which one to rename, so the field is left
  // out.
  if (one_language)
    body.push_back(field("Language", {form_input(form, &SiteForm::language, "language", "en"),
                                      hint("The code of the language posts are written in, such as en, fr or de.")}));
  if (is_blog) {
    body.push_back(field("Author", {form_input(form, &SiteForm::author, "author")}));
    body.push_back(field("Default tags", {form_input(form, &SiteForm::tags, "default_tags", "comma, separated")}));
  }
  body.push_back(field(
      "Writing brief",
      {ui::textarea({ui::attr("name", "system_prompt"), ui::attr("rows", "5"), ui::on_input([form](const ui::Event& e) {
                       auto copy = form.peek();
                       copy.brief = e.value();
                       form.set(std::move(copy));
                     })},
                    f.brief),
       hint(is_blog ? "What the model is told about your site, its readers and its tone."
                    : "What the model is told about you, your audience and your tone.")}));
  if (is_blog) {
    body.push_back(field(
        "Images", {ui::div({ui::cls("meta-row")},
                           ui::div({ui::cls("field meta-tags")},
                                   form_input(form, &SiteForm::images_dir, "images_dir", "public/images")),
                           ui::div({ui::cls("field meta-tags")},
                                   form_input(form, &SiteForm::images_url, "images_url", "/images"))),
                   hint("The folder images added to a post are copied into, and the address the site serves it at.")}));
    body.push_back(field("After publishing, run",
                         {form_input(form, &SiteForm::publish_command, "publish_command", "e.g. npm run build"),
                          hint("A command run in the site's folder each time a post is published. Leave empty for "
                               "none.")}));
    body.push_back(field(
        "Deploy",
        {form_input(form, &SiteForm::deploy_command, "deploy_command",
                    "e.g. git add -A && git commit -m \"New post\" && git push"),
         ui::label({ui::cls("settings-check")},
                   ui::input({ui::type("checkbox"), ui::attr("name", "deploy_after_publish"),
                              ui::flag("checked", f.deploy_after), ui::on_change([form](const ui::Event& e) {
                                auto copy = form.peek();
                                copy.deploy_after = e.checked();
                                form.set(std::move(copy));
                              })}),
                   "Deploy after each publish, scheduled ones included"),
         hint("What puts the site online, run in its folder by the Deploy button: npm run deploy, vercel --prod, a "
              "git push to a host that builds on push…")}));
  }

  body.push_back(ui::h3({ui::cls("settings-section")}, "Cross-posting"));
  // The current stored accounts go along with the edits, so the sections can tell whether a secret
  // is set while its editable field is empty.
  const sections::AccountCells account_cells{accounts, secrets, config.crosspost};
  if (is_blog) body.push_back(sections::blog_accounts(account_cells));
  body.push_back(sections::social_accounts(account_cells));
  body.push_back(ui::h3({ui::cls("settings-section")}, "General"));
  body.push_back(
      ui::component(kestrum::ui::settings::SettingsGeneral, kestrum::ui::settings::SettingsGeneralProps{p.theme}));
  if (!saved.get().empty())
    body.push_back(
        ui::p({ui::cls(saved.get() == kSaved ? "settings-saved" : "settings-saved settings-error")}, saved.get()));

  // Disables the button during a save; the check at the start of the handler covers a click that
  // arrives before the redraw.
  const bool busy = saving.get();
  return ui::fragment(
      {ui::style_sheet(kSettingsStylesheet), ui::div({ui::cls("modal-backdrop"), ui::on_click(close)}),
       ui::div({ui::cls("modal settings-modal"), ui::attr("role", "dialog"), ui::aria_label("Settings")},
               ui::div({ui::cls("modal-head")}, ui::h2({}, "Settings"),
                       ui::button({ui::cls("modal-close"), ui::title("Close"), ui::on_click(close)}, "×")),
               ui::div({ui::cls("modal-body")}, std::move(body)),
               ui::div({ui::cls("modal-footer")},
                       ui::button({ui::cls("btn-primary"), ui::flag("disabled", busy), ui::on_click(save)},
                                  busy ? "Saving…" : "Save")))});
}

}  // namespace quillary::screens::settings
