/*
 * Builds the system and user texts that ask a model for all wanted content in one reply. prompt
 * collects a field description for each piece the Request calls for, joins them into a list and
 * puts the transcript last, cut to the limit. The names in those descriptions are the keys
 * parse_plan looks up, so a rename on one side must be made on the other. BlogKind pairs each blog
 * choice with a key and a label.
 */
#include "repurpose/prompt.hpp"

#include <algorithm>

#include "api/text.hpp"
#include "state/names.hpp"

namespace quillary::repurpose {

using state::Channel;

std::string_view BlogKind::key() const {
  switch (v_) {
    case draft: return "draft";
    case outline: return "outline";
    case none: return "none";
  }
  // Reached only if v_ holds none of the enum's values; draft is then assumed, the same default as
  // in Request.
  return "draft";
}

std::string_view BlogKind::label() const {
  switch (v_) {
    case draft: return "Full draft";
    case outline: return "Outline";
    case none: return "No blog post";
  }
  return "Full draft";
}

std::optional<BlogKind> BlogKind::from_key(std::string_view key) {
  // Compares with key() itself, so the two directions can't drift apart; a new kind must be added
  // to this list to be readable. The match is exact, so "Draft" gives nothing.
  for (BlogKind kind : {BlogKind::draft, BlogKind::outline, BlogKind::none})
    if (kind.key() == key) return kind;
  return std::nullopt;
}

bool Request::wants(Channel channel) const {
  return std::find(networks.begin(), networks.end(), channel) != networks.end();
}

Prompt prompt(const Request& request, const state::ProjectConfig& settings) {
  Prompt out;
  out.system = std::string(api::text::trim(settings.system_prompt)) +
               "\n\nYou repurpose one long recording into short-form content for social networks and a blog. Stay "
               "true to what is said in it: quote it, don't invent facts. Write entirely in " +
               state::language_name(request.lang) + ".";

  bool timed = request.transcript.timed();
  std::string transcript = timed ? request.transcript.for_prompt() : request.transcript.text;
  // Counted and cut in characters, not bytes. A transcript of exactly 60000 characters passes
  // whole; at 60001 the last one goes and cut is set, which generate turns into a note. For a
  // timed transcript the limit applies to the text made by for_prompt.
  if (api::text::chars(transcript) > kTranscriptLimit) {
    transcript = std::string(api::text::first_chars(transcript, kTranscriptLimit));
    out.cut = true;
  }

  std::string kind = is_video(request.media) ? "video" : "audio recording";
  std::string_view title = api::text::trim(request.title);
  std::string title_line = title.empty() ? std::string() : "It is about: " + std::string(title) + "\n";

  std::string clips = std::to_string(request.clips);
  std::vector<std::string> fields = {
      "\"title\": what the recording is about, as a headline",
      "\"summary\": one or two sentences",
  };
  // Clips serve both networks but are asked for once. With only LinkedIn wanted, say, the reply
  // isn't asked to hold any.
  if (request.wants(Channel::TikTok) || request.wants(Channel::Instagram)) {
    // Without timestamps the model has no start or end to go by, so it is asked for the passage's
    // opening words as the clip's quote instead.
    if (timed) {
      fields.push_back("\"clips\": " + clips +
                       " moments that stand on their own as vertical shorts, each 15-90 seconds, not overlapping, "
                       "the strongest first: {\"start\": seconds, \"end\": seconds, \"hook\": the on-screen hook "
                       "for its first 2 seconds (max 8 words), \"caption\": its TikTok caption, a hook first line, "
                       "max 300 characters, 3-5 hashtags at the end}. Start and end on the transcript's timestamps, "
                       "at the start and end of a sentence.");
    } else {
      fields.push_back("\"clips\": " + clips +
                       " passages that stand on their own as vertical shorts of 15-90 seconds, the strongest "
                       "first: {\"quote\": the first 8-12 words of the passage, exactly as in the transcript, "
                       "\"hook\": the on-screen hook for its first 2 seconds (max 8 words), \"caption\": its TikTok "
                       "caption, a hook first line, max 300 characters, 3-5 hashtags at the end}.");
    }
  }
  if (request.wants(Channel::Instagram)) {
    fields.push_back(
        "\"slides\": 5-8 carousel slides / quote cards, in order: a hook slide, then one idea or quote each (max 25 "
        "words per slide), then a closing call to action; an array of strings, one per slide");
    fields.push_back(
        "\"instagram\": the carousel's caption: a first line that stops the scroll, short lines, at most 5 hashtags "
        "on a last line of their own, no links, max 2000 characters");
  }
  if (request.wants(Channel::LinkedIn)) {
    fields.push_back(
        "\"linkedin\": a LinkedIn post: a strong first line, 4-8 short paragraphs, the key takeaways, max 3 "
        "hashtags, max 2500 characters");
  }
  if (request.wants(Channel::X)) {
    fields.push_back(
        "\"x\": one post on X, a single sharp idea from the recording, max 2 hashtags, max 270 "
        "characters in all");
  }
  // BlogKind::none matches neither branch, so no blog field is asked for.
  if (request.blog == BlogKind::draft) {
    fields.push_back(
        "\"blog\": {\"title\", \"summary\": one or two sentences, \"body\": the markdown body, no front matter and "
        "no title heading: intro, 3-5 ## sections, conclusion, 700-1000 words, in the site's voice}");
  } else if (request.blog == BlogKind::outline) {
    fields.push_back(
        "\"blog\": {\"title\", \"summary\": one or two sentences, \"body\": a markdown outline, no front matter and "
        "no title heading: the angle in one paragraph, then 3-5 ## sections, each with 2-4 bullet points of what to "
        "say and the transcript quotes to use}");
  }
  std::string joined;
  for (const auto& field : fields) {
    // The first field gets no separator because the user text puts its own "- " in front of
    // joined. Title and summary are asked for in each prompt, so the list is never empty.
    if (!joined.empty()) joined += "\n- ";
    joined += field;
  }

  // The shape rules here ask for the plainest form, though the loose readers accept others as
  // well.
  out.user = "This is the transcript of a " + kind + ".\n" + title_line +
             "Reply with ONLY a JSON object (no markdown fences, no extra text) with these fields:\n- " + joined +
             "\n\nEvery text field is ONE plain JSON string, never an object or an array, with its hashtags written "
             "inside it. Only \"clips\" and \"slides\" are arrays, and only \"blog\" and each clip are objects. Keep "
             "the field names in English, exactly as above, whatever the language of the content.\n\nTranscript" +
             std::string(timed ? " (each line starts at [minutes:seconds])" : "") + ":\n" + transcript;
  return out;
}

}  // namespace quillary::repurpose
