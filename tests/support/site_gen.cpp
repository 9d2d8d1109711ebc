/*
 * Writes files and folder trees for tests, and generates a sample site from a spec. generate_site
 * derives each post's date, folder, front matter and extras from its index, so the same spec gives
 * the same files. It gathers plan entries while it writes the posts and puts them out as one JSON
 * file at the end.
 */
#include "support/site_gen.hpp"

#include <fstream>
#include <sstream>

namespace test_support {

namespace fs = std::filesystem;

void write_file(const fs::path& root, std::string_view relative, std::string_view text) {
  auto path = root / std::string(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A trailing slash marks a folder to create, even an empty one: "content/" makes a folder,
// "content/a.md" a file.
void write_tree(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [relative, text] : files) {
    if (!relative.empty() && relative.back() == '/') fs::create_directories(root / relative);
    else write_file(root, relative, text);
  }
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

// bytes is a lower bound: whole paragraphs are added until it is reached, and 0 gives the heading
// alone.
std::string body(std::size_t bytes, std::size_t seed) {
  static const std::string paragraph =
      "Static sites keep every post as a file. This paragraph stands in for the prose of a real post, "
      "with a [link](https://example.com/page) and some *emphasis* so the text looks like Markdown.\n\n";
  std::string out = "# Post " + std::to_string(seed) + "\n\n";
  while (out.size() < bytes) out += paragraph;
  return out;
}

std::string two(std::size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

void generate_site(const fs::path& root, const SiteSpec& spec) {
  std::string settings =
      "site_name: \"Generated\"\nsite_url: \"https://example.com\"\npreset: quillary\ncontent_paths:\n  langs:\n";
  for (const auto& lang : spec.languages)
    settings += "    " + lang + ":\n      queue: content/" + lang + "/queue\n      blog: content/" + lang + "/blog\n";
  write_file(root, "quillary.yaml", settings);

  std::string plan = "{\n  \"drafts\": {";
  bool first_entry = true;
  for (const auto& lang : spec.languages) {
    for (std::size_t i = 0; i < spec.posts; ++i) {
      bool queued = i % 4 == 0;
      // Days stop at 28, so the date exists in each month. Post 13 gets 2025-02-14 and, as 13 % 4
      // is 1, goes to blog. The index in the name keeps posts apart when dates repeat, as they do
      // every 84 posts.
      std::string date = "2025-" + two(1 + i % 12) + "-" + two(1 + i % 28);
      std::string name = date + "-post-" + std::to_string(i) + ".md";
      std::string head;
      if (i % 2 == 0)
        head = "---\ntitle: \"Post " + std::to_string(i) + "\"\ndate: " + date + "\ntags: [notes, web]\n" +
               "description: \"A generated post\"\n---\n\n";
      else
        head = "+++\ntitle = \"Post " + std::to_string(i) + "\"\ndate = " + date + "\ntags = [\"notes\", \"web\"]\n" +
               "description = \"A generated post\"\n+++\n\n";
      std::string folder = "content/" + lang + (queued ? "/queue/" : "/blog/");
      write_file(root, folder + name, head + body(spec.body_bytes, i));
      if (i % 10 == 1)
        write_file(root, folder + date + "-post-" + std::to_string(i) + ".social.json",
                   "{\n  \"linkedin\": \"Read the new post\",\n  \"twitter\": \"New post\"\n}");
      // Picks posts 0, 8, 16 and so on. first_entry spans the languages, so the comma is also
      // right between the last entry of one and the first of the next.
      if (queued && i % 8 == 0) {
        plan += std::string(first_entry ? "" : ",") + "\n    \"" + lang + "/" + name +
                "\": {\n      \"stage\": \"review\"\n    }";
        first_entry = false;
      }
    }
    for (const char* channel : {"linkedin", "x", "instagram", "tiktok"})
      for (std::size_t i = 0; i < spec.social_per_channel; ++i)
        write_file(root, "content/" + lang + "/" + channel + "/queue/teaser-" + std::to_string(i) + ".md",
                   "---\ntopic: \"Teaser " + std::to_string(i) + "\"\ndate: 2025-06-" + two(1 + i % 28) +
                       "\nstatus: draft\n---\n\nShort text #news\n");
  }
  // Without entries the drafts object closes at once, as {}.
  plan += first_entry ? "}\n}" : "\n  }\n}";
  write_file(root, ".quillary/plan.json", plan);
}

}  // namespace test_support
