/*
 * Fixes how file names, language codes, addresses and short texts are read, mostly through tables
 * of an input and the result it must give. The language mark goes through two readers with one
 * table, so posts and layout detection cannot drift apart. Only the site label needs files on
 * disk.
 */
#include "state/names.hpp"

#include <gtest/gtest.h>

#include "state/channel.hpp"
#include "state/detect.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace quillary::state {
namespace {

// For "2026-03-14-spring-notes.fr.md" the extension, the mark and the date go, leaving
// "spring-notes". A bundle takes its folder's name with the date kept. The date is judged by shape
// alone, as "2026-99-99-x.md" shows, and may leave an empty slug.
TEST(SlugOf, Names) {
  struct Case {
    const char* name;
    const char* slug;
  } cases[] = {
      {"hello-world.md", "hello-world"}, {"2026-03-14-spring-notes.fr.md", "spring-notes"},
      {"trip/index.md", "trip"},         {"2026-03-14-trip/index.md", "2026-03-14-trip"},
      {"my.notes.md", "my.notes"},       {"2026-03-14-.md", ""},
      {"2026-99-99-x.md", "x"},          {"hello.EN.md", "hello.EN"},
      {"post.de.txt", "post.de"},        {"notes", "notes"},
  };
  for (const auto& c : cases) EXPECT_EQ(posts::slug_of(c.name), c.slug) << c.name;
}

// Accepted are two or three small letters, with at most one further part of two to four
// characters. "zh-Hant-TW" fails for its third part.
TEST(IsLangCode, AcceptedAndRejected) {
  for (const char* ok : {"en", "fr", "deu", "pt-BR", "zh-Hant", "es-419"}) EXPECT_TRUE(is_lang_code(ok)) << ok;
  for (const char* bad : {"EN", "e", "engl", "en-", "en-a", "pt_BR", "zh-Hant-TW", "", "en-abcde"})
    EXPECT_FALSE(is_lang_code(bad)) << bad;
}

// The mark as posts and layout detection both read it.
TEST(LanguageMark, FileNames) {
  struct Case {
    std::string name;
    const char* mark;
  } cases[] = {
      {"hello.fr.md", "fr"},
      {"hello.pt-BR.mdx", "pt-BR"},
      {"trip/index.de.md", "de"},
      {"2026-03-14-notes.en.md", "en"},
      {"hello.md", ""},
      {"hello.EN.md", ""},
      {"hello.fr.txt", ""},
      {"hello.fr.md.bak", ""},
      {".fr.md", "fr"},
      {"my.notes.md", ""},
      {std::string("caf\xE9.fr.md"), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(language_mark(c.name), c.mark) << c.name;
    auto found = detect::file_languages({c.name});
    // An empty mark in the table means that detection must report no language at all, not a
    // language with an empty name.
    EXPECT_EQ(found, *c.mark ? std::vector<std::string>{c.mark} : std::vector<std::string>{}) << c.name;
  }
}

// Only the start is tested, in small letters, so "httpx" passes and a leading space fails.
TEST(IsPostUrl, AcceptedAndRejected) {
  for (const char* ok : {"http", "https://example.com/a", "httpx"}) EXPECT_TRUE(is_post_url(ok)) << ok;
  for (const char* bad : {"", "htt", "ftp://example.com", " https://example.com", "HTTP://example.com"})
    EXPECT_FALSE(is_post_url(bad)) << bad;
}

// Case and the part after "-" or "_" do not matter for a known code; an unknown one comes back as
// it was given.
TEST(LanguageName, Table) {
  struct Case {
    const char* code;
    const char* name;
  } cases[] = {{"pt-BR", "Portuguese"}, {"ZH_hans", "Chinese"}, {"nb", "Norwegian"}, {"gsw", "gsw"}, {"xx", "xx"},
               {"EN", "English"},       {"vi", "Vietnamese"}};
  for (const auto& c : cases) EXPECT_EQ(language_name(c.code), c.name) << c.code;
}

// A tag starts the text or follows white space, including the wide Unicode space, and a letter or
// digit must follow the sign. In the first text "#one" and "#3" count and the two bare signs do
// not.
TEST(Hashtags, Counting) {
  struct Case {
    const char* text;
    size_t count;
  } cases[] = {
      {"#one two #3 # #", 2},
      {"##double #-dash #\xc3\xa9t\xc3\xa9", 1},
      {"a\xe2\x80\x83#em-space\t#tab\n#line", 3},
      {"mid#word", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(hashtags(c.text), c.count) << c.text;
}

TEST(SiteLabel, SettingsNameOrFolder) {
  test_support::TempDir tmp;
  auto site = tmp.path() / "my-site";
  std::filesystem::create_directories(site);
  EXPECT_EQ(site_label(site), "my-site");
  // Each write replaces the settings before it. The name is trimmed when usable; an empty value
  // and YAML that does not parse both lead back to the folder's name.
  test_support::write_file(site, "quillary.yaml", "site_name: \"  Field Notes \"\n");
  EXPECT_EQ(site_label(site), "Field Notes");
  test_support::write_file(site, "quillary.yaml", "site_name: !!str   \n");
  EXPECT_EQ(site_label(site), "my-site");
  test_support::write_file(site, "quillary.yaml", "site_name: [x\n");
  EXPECT_EQ(site_label(site), "my-site");
}

TEST(ChannelKeys, ExactKeys) {
  EXPECT_EQ(Channel::from_key("linkedin"), Channel::LinkedIn);
  EXPECT_EQ(Channel::from_key("LinkedIn"), std::nullopt);
  for (Channel c : kChannels) EXPECT_EQ(Channel::from_key(c.key()), c);
  EXPECT_EQ(Channel(Channel::TikTok).label(), "TikTok");
  EXPECT_LT(Channel(Channel::LinkedIn), Channel(Channel::X));
}

}  // namespace
}  // namespace quillary::state
