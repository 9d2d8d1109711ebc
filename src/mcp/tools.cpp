/*
 * Builds the list of tools once and serves lookups and listings from it. rows() makes each row
 * from a JSON descriptor, a handler that returns a task, and an effect. The descriptor comes from
 * tool(), or from social_tool() for a network's queue tool, and Rows::add reads the row's name
 * back out of it. catalogue() keeps the finished rows in a static, find() returns a pointer into
 * them and tools() copies their descriptors. Handlers that return a plain Outcome are wrapped by
 * now<>; those that already return a task are passed as they are.
 */
#include <kestrum/mcp/schema.hpp>
#include "mcp/tools.hpp"

#include "crosspost/target.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/posts.hpp"
#include "mcp/project.hpp"

#include <initializer_list>
#include <string>
#include <utility>

namespace quillary::mcp::tools {

namespace {

// Shared by update_post and the network queue tools through one media schema, so a limit changed
// here changes in all of them. The media argument of repurpose is something else, a single path,
// and has its own text.
const char* const MEDIA_TEXT =
    "A LinkedIn, X, Instagram or TikTok post's images (png, jpg, gif; up to 20 on LinkedIn and Instagram, 4 on X, "
    "35 on TikTok) or its one video (mp4, mov, webm, mkv, avi); an Instagram carousel mixes photos and videos. In "
    "order: absolute paths of files, copied beside the post and listed in its front matter, or names of files it "
    "has already. Replaces the post's media; [] takes them off.";

using ::kestrum::mcp::schema::prop;
constexpr auto one_of = ::kestrum::mcp::schema::with_enum;

// Makes one descriptor. The names in required are not compared with the keys of args, so a
// misspelt one would be listed as a required argument that has no schema; a key given twice in
// args keeps its later schema.
Json tool(std::string name, std::string description, std::initializer_list<std::pair<const char*, Json>> args,
          std::initializer_list<const char*> required) {
  Json properties = Json::object();
  // Elements of an initializer_list are const, so each schema is copied here; that is what lets
  // rows() use one schema in many tools.
  for (const auto& [key, schema] : args) properties[key] = schema;
  Json schema = Json::object();
  schema["properties"] = std::move(properties);
  if (required.size() > 0) {
    Json list = Json::array();
    for (const char* r : required) list.push_back(r);
    schema["required"] = std::move(list);
  }
  schema["type"] = "object";
  Json out = Json::object();
  out["description"] = std::move(description);
  out["inputSchema"] = std::move(schema);
  out["name"] = std::move(name);
  return out;
}

// How a network's queue tool is worded. In the link form the address goes in the body; in the
// caption form the post needs media and the address stays out of the text. The limit is appended
// straight after a full stop, hence its leading blank.
struct Voice {
  bool link;          // link form; otherwise caption form
  const char* limit;  // begins with a blank
};

// A tool that runs to its end without waiting, as a task.
template <::kestrum::mcp::Outcome (*Run)(const Json&)>
platform::rt::Task<::kestrum::mcp::Outcome> now(Json args) {
  // args is a by-value parameter, so the coroutine's frame holds its own Json and a task resumed
  // after the caller has returned still reads valid data. Run works to its end in one go on the
  // thread that resumes the task, so a handler that has to wait should return a task itself.
  co_return Run(args);
}

struct Rows {
  std::vector<Tool> list;
  void add(Json descriptor, std::function<platform::rt::Task<::kestrum::mcp::Outcome>(Json)> run, Effect effect) {
    // Copied out before the descriptor is moved into the row. Taking the name from the descriptor
    // keeps the two equal, so find() matches just the name that tools() lists.
    std::string name = descriptor["name"];
    list.push_back({std::move(name), std::move(descriptor), std::move(run), effect});
  }
};

// Picks the wording by network: LinkedIn and X take the link form, Instagram and TikTok the
// caption form. A new channel needs a case here, or it gets the link form without a limit.
Voice voice(state::Channel channel) {
  switch (channel) {
    case state::Channel::LinkedIn: return {true, " LinkedIn takes 3,000 characters."};
    case state::Channel::X: return {true, " X takes 280 characters (up to 25,000 with X Premium)."};
    case state::Channel::Instagram: return {false, " Instagram takes 2,200 characters and 5 hashtags in a caption."};
    case state::Channel::TikTok: return {false, " TikTok's app takes 4,000 characters in a caption."};
  }
  return {true, ""};
}

}  // namespace

// Writes a network's descriptor from its key, its label and its Voice, so the tools differ only in
// those. The text of set_social names the tools by hand, queue_linkedin and so on, and has to
// change along with a channel's key.
Json social_tool(state::Channel channel, const Json& project, const Json& lang, const Json& media) {
  const std::string key(channel.key());
  const std::string label(channel.label());
  const Voice v = voice(channel);
  const std::string advice =
      v.link ? "A link goes in the body as the bare address, on a line of its own: " + label +
                   " makes it clickable, and shows markdown links as they are typed."
             : "The body is the caption under its photos or video: " + label +
                   " can't show a post without media, so attach it with media (or the user adds it in Quillary). "
                   "Links in a " +
                   label + " caption can't be clicked: say the link is in the bio rather than pasting it.";
  const std::string link_text =
      v.link ? "For generate: an address the post links to. It is put in as it is, on a line of its own near the "
               "end: " +
                   label + " makes it clickable, and shows markdown links as plain text."
             : "For generate: the page the post is about. " + label +
                   " can't link from a caption, so it isn't put in: the caption points to the bio.";
  const std::string description =
      "Adds a " + label +
      " post to a language's queue, on its own, not tied to a blog post. Give body, the text as the user wrote it "
      "or as you wrote it with them (the user usually writes these: save their text as it is); or, only when "
      "asked, generate: true with a topic, an angle and, if it links somewhere, a link to have Quillary's model "
      "write it. " +
      advice + " topic names it in the list; without one, its first line does. For a post already on " + label +
      ", give published_at and it is saved as posted on that date. media attaches its images or video." + v.limit;
  const std::string posted_on = "Already posted on " + label +
                                ": when, 2026-10-16 or 2026-10-16T09:00. The post is saved straight among the posted "
                                "ones.";
  // lang alone is required, since body and generate are two ways to the same text and a required
  // list can't say "one or the other"; the description states that choice in words.
  return tool("queue_" + key, description,
              {{"project", project},
               {"lang", lang},
               {"topic", prop("string")},
               {"body", prop("string")},
               {"angle", prop("string", "Key points, for generate.")},
               {"link", prop("string", link_text.c_str())},
               {"generate", prop("boolean")},
               {"published_at", prop("string", posted_on.c_str())},
               {"media", media}},
              {"lang"});
}

namespace {

// Names have to differ between rows: find() stops at the first match, so a second row of the same
// name would be listed but not found.
std::vector<Tool> rows() {
  const Json project = prop("string");
  const Json lang = prop("string");
  Json media = prop("array", MEDIA_TEXT);
  media["items"] = prop("string");
  const Json filename = prop("string");
  // The default stands only in the description text, not as a value in the schema, so it is the
  // handler that has to apply it when the argument is left out.
  const Json kind = one_of(prop("string", "Default blog."), {"blog", "linkedin", "x", "instagram", "tiktok"});
  // For tools that look in the queue unless told otherwise. list_posts and set_date make their own
  // schema for this argument, because one also accepts all and the other starts from published.
  const Json where = one_of(prop("string", "Default queue."), {"queue", "published"});

  Rows out;
  out.add(
      tool("project",
           "The site: its name, URL, author, default tags, its writing brief (the system prompt Quillary writes with), "
           "the framework it is built with, its languages, and how many drafts and published posts each has, blog, "
           "LinkedIn, X, Instagram and TikTok. Also the model Quillary generates with, and the other sites Quillary "
           "knows (pass one's folder as project).",
           {{"project", project}}, {}),
      now<project_info>, Effect::reads);
  out.add(tool("list_posts",
               "Posts with their title (or a network post's topic), date, status and length: every draft with its "
               "description, and the newest published posts a page at a time.",
               {{"project", project},
                {"lang", prop("string", "One language; default all.")},
                {"kind", kind},
                {"where", one_of(prop("string", "Default all."), {"queue", "published", "all"})},
                {"limit", prop("integer", "Published posts per language; default 10.")},
                {"offset", prop("integer", "Published posts to skip, newest first; default 0.")}},
               {}),
          now<posts::list_posts>, Effect::reads);
  out.add(tool("get_post", "One post in full: its front matter, its markdown, and its social teasers.",
               {{"project", project}, {"lang", lang}, {"filename", filename}, {"kind", kind}, {"where", where}},
               {"lang", "filename"}),
          now<posts::get_post>, Effect::reads);
  // kind is required here, unlike in get_post: left out it would mean blog, which is not among the
  // networks this tool covers. The record that the post is up comes from a later publish_post
  // call.
  out.add(
      tool(
          "post_now",
          "What posting a queued LinkedIn, X, Instagram or TikTok draft takes, for posting it by hand or in the "
          "person's browser: the page where the network's post is written, the text exactly as saved, the photos or "
          "video to attach (absolute paths, in order) and what is still missing. Changes nothing: once the post is up, "
          "publish_post with its url records it.",
          {{"project", project}, {"lang", lang}, {"filename", filename}, {"kind", kind}}, {"lang", "filename", "kind"}),
      now<posts::post_now>, Effect::reads);
  // The X teaser goes by the key twitter, here and in set_social, while kind and networks call the
  // network x; the two spellings are not interchangeable.
  Json social = prop("object");
  social["properties"] = Json::object({{"linkedin", prop("string")}, {"twitter", prop("string")}});
  // Passed without now<> because queue_post already returns a task, like set_social, crosspost,
  // repurpose and queue_social. Neither body nor generate is in the required list, as either one
  // can supply the text.
  out.add(
      tool("queue_post",
           "Adds a blog draft to a language's queue, with the site's author and default tags. When project says "
           "title_heading, the file starts with the title as a heading, so don't repeat it in the body. Give body, "
           "written in the site's voice (project gives its writing brief), or generate: true to have Quillary's model "
           "write it from the title and summary. social adds the teasers; generate_social has Quillary's model write "
           "them.",
           {{"project", project},
            {"lang", lang},
            {"title", prop("string")},
            {"summary", prop("string", "One or two sentences: the post's description.")},
            {"body", prop("string", "Markdown: intro, ## sections, conclusion.")},
            {"generate", prop("boolean")},
            {"social", social},
            {"generate_social", prop("boolean")}},
           {"lang", "title", "summary"}),
      posts::queue_post, Effect::changes);
  out.add(
      tool("update_post",
           "Changes a draft (blog, LinkedIn, X, Instagram or TikTok): body replaces what follows the front matter, "
           "content replaces the whole file (front matter included), media sets a network post's images or video. "
           "Published posts aren't edited here, except a posted network post's media (where: published), so a post is "
           "recorded with what it showed.",
           {{"project", project},
            {"lang", lang},
            {"filename", filename},
            {"kind", kind},
            {"where", where},
            {"body", prop("string")},
            {"content", prop("string")},
            {"media", media}},
           {"lang", "filename"}),
      now<posts::update_post>, Effect::changes);
  out.add(
      tool(
          "set_social",
          "Sets the LinkedIn and X teasers kept with a blog post, or has Quillary's model write them (generate: true), "
          "with the post's URL on the site. For a post of its own on a network, on its list and calendar, use "
          "queue_linkedin, queue_x, queue_instagram or queue_tiktok.",
          {{"project", project},
           {"lang", lang},
           {"filename", filename},
           {"where", where},
           {"linkedin", prop("string")},
           {"twitter", prop("string", "At most 280 characters, the URL included.")},
           {"generate", prop("boolean")}},
          {"lang", "filename"}),
      posts::set_social, Effect::changes);
  // Some arguments serve one sort of post: force is for blog posts, whose checks can refuse them,
  // and url is for network posts, which are recorded and not sent.
  out.add(
      tool("publish_post",
           "Publishes a draft: moves it into the blog (or a network's posted folder), or clears its draft mark where "
           "drafts sit with published posts, dates it today (or published_at), and for a blog post runs the site's "
           "publish command, if it has one. A LinkedIn, X, Instagram or TikTok post is only recorded as posted: "
           "Quillary doesn't post to them. A blog post whose checks find problems (no title or text, TODO left in, a "
           "missing image) is refused with them; get_post lists its checks. Ask the user first.",
           {{"project", project},
            {"lang", lang},
            {"filename", filename},
            {"kind", kind},
            {"published_at",
             prop("string",
                  "When it actually went out, for a post posted earlier and saved here after: 2026-10-16, "
                  "or with the local time, 2026-10-16T09:00. Default now.")},
            {"url",
             prop("string",
                  "For a LinkedIn, X, Instagram or TikTok post: its address once it is up, kept with it and shown "
                  "in the media library.")},
            {"force",
             prop("boolean", "Publish a blog post although its checks found problems. Only when the user says so.")}},
           {"lang", "filename"}),
      now<posts::publish>, Effect::changes);
  // The stage values are the keys that plan::Stage::from_key reads, so a new stage has to be added
  // in both places. An empty publish_at has its own meaning, to unschedule, and so is a different
  // request from one left out.
  out.add(
      tool(
          "schedule_post",
          "Sets a blog draft's stage on Quillary's board (idea, draft or review) and when it is published by itself: "
          "publish_at, local time like 2026-11-02T09:00, or an empty string to unschedule. Quillary publishes it then "
          "while its window is open, or when `quillary publish-due` runs. With a network's kind (linkedin, x, "
          "instagram, tiktok), publish_at only plans the draft on the calendar: Quillary can't post to those networks, "
          "so the user posts it and it is then recorded with publish_post. Ask the user before scheduling.",
          {{"project", project},
           {"lang", lang},
           {"filename", filename},
           {"kind", kind},
           {"stage", one_of(prop("string"), {"idea", "draft", "review"})},
           {"publish_at", prop("string")}},
          {"lang", "filename"}),
      now<posts::schedule>, Effect::changes);
  out.add(
      tool(
          "crosspost_post",
          "Sends a published blog post to " + crosspost::label(crosspost::Target::devto) +
              ", Hashnode, a WordPress or a Ghost blog set up in Quillary's Settings, with the site's address as "
              "canonical — or updates the copy sent before. Copies go as drafts there unless the user turned that off. "
              "Ask the user first.",
          {{"project", project},
           {"lang", lang},
           {"filename", filename},
           {"target", one_of(prop("string"), {"devto", "hashnode", "wordpress", "ghost"})}},
          {"lang", "filename", "target"}),
      posts::crosspost, Effect::changes);
  out.add(tool("delete_post",
               "Deletes a queued draft and its teasers. Published posts aren't deleted here. Ask the user first.",
               {{"project", project}, {"lang", lang}, {"filename", filename}, {"kind", kind}}, {"lang", "filename"}),
          now<posts::delete_post>, Effect::changes);
  // Makes its own where, since this tool starts from published posts and the shared schema says
  // queue. A caller that leaves where out thus means a different place than in update_post.
  out.add(
      tool(
          "set_date",
          "Sets the date, and the time if given, of a post: published (default) or queued, blog, LinkedIn, X, "
          "Instagram or TikTok. For a post that went out at another time than Quillary recorded. The calendar shows it "
          "there. A blog post's file name keeps its date prefix, if it has one. Ask the user first for a published "
          "blog "
          "post: the site shows the date.",
          {{"project", project},
           {"lang", lang},
           {"filename", filename},
           {"kind", kind},
           {"where", one_of(prop("string", "Default published."), {"queue", "published"})},
           {"date", prop("string", "2026-10-16, or with the local time, 2026-10-16T09:00.")}},
          {"lang", "filename", "date"}),
      now<posts::set_date>, Effect::changes);
  // The channel is captured by value because the row outlives the loop variable, and a reference
  // would dangle at the first call. The lambda is not a coroutine: it only hands back the task
  // that queue_social makes.
  for (state::Channel channel : state::kChannels)
    out.add(
        social_tool(channel, project, lang, media),
        [channel](Json args) { return posts::queue_social(std::move(args), channel); }, Effect::changes);
  Json networks = prop("array", "Default: the site's networks.");
  networks["items"] = one_of(prop("string"), {"linkedin", "x", "instagram", "tiktok"});
  // The bounds repeat the "3-8 short clips" of the description, and the default of 5 lies between
  // them; a change to one needs the others checked.
  Json clips = prop("integer", "How many clips. Default 5.");
  clips["minimum"] = 3;
  clips["maximum"] = 8;
  // media is one path here and not the shared array. The transcript is not in the required list
  // although the text calls it required, because it can come three ways: as text, as a named file,
  // or from a file beside the recording.
  out.add(
      tool("repurpose",
           "Turns one finished recording (a Glazereel video, a Splicewick audio file) and its transcript into drafts, "
           "in "
           "one call to Quillary's model: 3-8 short clips as TikTok drafts (Instagram reels when TikTok is hidden), "
           "each "
           "with its start and end in the recording, its on-screen hook and caption; an Instagram carousel draft with "
           "its slides (quote cards) and caption; a LinkedIn and an X post; and a blog draft or outline in the site's "
           "voice. Nothing is cut or drawn: the user cuts the clips and makes the slides, and edits or deletes any "
           "draft "
           "before posting. The transcript is required: subtitles (.srt, .vtt) give clips their times, plain text only "
           "the passage to cut. Without transcript or transcript_file, one beside the recording by the same name "
           "(talk.srt for talk.mp4) is used. Texts are kept within each network's limits.",
           {{"project", project},
            {"lang", lang},
            {"media", prop("string", "Absolute path of the video or audio file.")},
            {"transcript", prop("string", "The transcript's text: SRT or WebVTT subtitles, or plain text.")},
            {"transcript_file", prop("string", "Absolute path of a .srt, .vtt or .txt transcript.")},
            {"title", prop("string", "What the recording is about, to steer the writing.")},
            {"clips", clips},
            {"blog",
             one_of(prop("string", "Default draft; none on a site without a blog."), {"draft", "outline", "none"})},
            {"networks", networks}},
           {"lang", "media"}),
      repurpose::repurpose, Effect::changes);
  // A member of a local is not moved on return by itself: without std::move the whole list,
  // descriptors and handlers included, would be copied.
  return std::move(out.list);
}

}  // namespace

// The rows are built at the first call, and the language runs that initialiser once even when
// threads race for it. The vector is const and stays in place, so pointers from find() remain
// valid while the program runs.
const std::vector<Tool>& catalogue() {
  static const std::vector<Tool> list = rows();
  return list;
}

// A linear search, enough for a list this short. The returned pointer refers into the static list,
// so the caller must not free it.
const Tool* find(std::string_view name) {
  for (const Tool& t : catalogue())
    if (t.name == name) return &t;
  return nullptr;
}

// Returns fresh copies, so a caller that edits the array leaves the catalogue as it was.
Json tools() {
  Json out = Json::array();
  for (const Tool& t : catalogue()) out.push_back(t.descriptor);
  return out;
}

}  // namespace quillary::mcp::tools
