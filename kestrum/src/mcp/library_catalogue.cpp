// The media library's assistant tools: each one's name, schema and handler in one row.
#include <kestrum/mcp/schema.hpp>
#include "kestrum/mcp/library_tools.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

#include "mcp/library_handlers.hpp"

namespace kestrum::library::mcp {

// The statuses named here are those of the enum in rows(), and the rule about posts is enforced by
// handlers::set_media_status; a change to either needs this text changed too.
const std::string_view INSTRUCTIONS =
    "The media library is shared by Glazereel, Splicewick and Quillary: every take, recording and post, with "
    "its status (planned, recording, polishing, ready, queued, posted, published), files, tags and the drafts "
    "it went into. list_media searches it, get_media reads one item, calendar gives what is planned, scheduled "
    "or done day by day. plan_media puts an idea on the calendar before anything is made, with its outline or "
    "script as notes; fulfil_plan hands it to the take, recording or post made for it. set_media_status, "
    "set_media_tags and set_media_notes change an item; a post's status is Quillary's own. add_media adds "
    "video, audio or picture files where they are.";

namespace {

using ::kestrum::mcp::schema::prop;
using ::kestrum::mcp::schema::with_enum;

// Schema of a list of strings; the description is optional because the tags arguments give none.
Json strings(const char* description = nullptr) {
  Json p = prop("array", description);
  p["items"] = prop("string");
  return p;
}

// Builds the descriptor a client sees. For get_media, args holds the pair id and its schema, which
// becomes the one property, and required holds "id", which becomes the list of arguments a caller
// must send.
Json tool(const char* name, const char* description, std::initializer_list<std::pair<const char*, Json>> args,
          std::initializer_list<const char*> required) {
  Json properties = Json::object();
  for (const auto& [key, schema] : args) properties[key] = schema;
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  // The member is left out when nothing is required, as for list_media and calendar, instead of
  // being an empty list.
  if (required.size() > 0) {
    Json list = Json::array();
    for (const char* r : required) list.push_back(r);
    schema["required"] = std::move(list);
  }
  Json out = Json::object();
  out["name"] = name;
  out["description"] = description;
  out["inputSchema"] = std::move(schema);
  return out;
}

// One row of the catalogue: a tool is added here and nowhere else.
struct Tool {
  std::string name;
  Json descriptor;
  // A plain function pointer, so a lambda that captures cannot be used; a handler gets its input
  // through the arguments alone.
  Outcome (*run)(const Json&);
};

struct Rows {
  std::vector<Tool> list;
  void add(Json descriptor, Outcome (*run)(const Json&)) {
    // The name call() looks for is read from the descriptor, so it cannot differ from the one
    // clients are shown. It is copied out before the descriptor is moved away.
    std::string name = descriptor["name"];
    list.push_back({std::move(name), std::move(descriptor), run});
  }
};

std::vector<Tool> rows() {
  // Shared by the four tools that act on one existing item; fulfil_plan takes two ids and
  // describes each itself.
  const Json item_id = prop("string", "The item's id, from list_media or calendar.");
  // Each of these adds its list of values to a property made by the caller, so one list serves
  // properties with different descriptions: kind has none in list_media and "Default video." in
  // plan_media. The five kinds here are the ones kind_of tries.
  auto kinds = [](Json p) { return with_enum(std::move(p), {"video", "audio", "image", "blog", "social"}); };
  auto statuses = [](Json p) {
    return with_enum(std::move(p), {"planned", "recording", "polishing", "ready", "queued", "posted", "published"});
  };
  auto apps = [](Json p) { return with_enum(std::move(p), {"glazereel", "splicewick", "quillary", "library"}); };

  Rows out;
  // An empty call is valid and gives up to 50 items. That default is set in handlers::list, so the
  // text for limit has to follow it.
  out.add(tool("list_media",
               "Items in the media library every Orvendel app shares, newest first: takes from Glazereel, "
               "recordings from Splicewick, posts from Quillary, files added by hand and planned ideas. Each "
               "with its status, day, files, tags and the drafts it is in.",
               {{"query", prop("string",
                               "Words that must all be in its title, tags, kind, status, network or "
                               "file names.")},
                {"kind", kinds(prop("string"))},
                {"status", statuses(prop("string"))},
                {"app", apps(prop("string"))},
                {"limit", prop("integer", "Default 50.")}},
               {}),
          handlers::list);
  // This handler is outside the handlers namespace; the three set_media tools also call it to
  // answer with the changed item.
  out.add(tool("get_media", "One item of the media library, with its notes and which of its files are missing.",
               {{"id", item_id}}, {"id"}),
          get);
  // Both defaults are worked out in handlers::calendar. Both ends count, so from 2026-11-02 alone
  // covers eight days, up to 2026-11-09.
  out.add(tool("calendar",
               "What is planned, scheduled, made or posted each day from `from` to `to`, across the three "
               "apps: ideas, takes and recordings on the day their status last changed, posts on their "
               "planned or posted date.",
               {{"from", prop("string", "A day, 2026-11-02. Default today.")},
                {"to", prop("string", "A day. Default a week after from.")}},
               {}),
          handlers::calendar);
  // Only title and date are required; the handler fills in video, empty notes and no tags for the
  // rest.
  out.add(tool("plan_media",
               "Puts an idea on the calendar before it is made: a video or audio to record, a post to write. "
               "Notes hold its outline or the demo's script.",
               {{"title", prop("string")},
                {"kind", kinds(prop("string", "Default video."))},
                {"date", prop("string",
                              "When it should be made or go out: 2026-11-04, or with a time, "
                              "2026-11-04T09:00.")},
                {"notes", prop("string")},
                {"tags", strings()}},
               {"title", "date"}),
          handlers::plan_media);
  // The two ids are not interchangeable: plan is the idea that leaves the calendar, id the item
  // that receives its contents.
  out.add(tool("fulfil_plan",
               "Hands a planned idea to what was made for it (a take, a recording, a post): its notes, tags "
               "and links move there, and the idea leaves the calendar.",
               {{"plan", prop("string", "The planned idea's id.")}, {"id", prop("string", "The item made for it.")}},
               {"plan", "id"}),
          handlers::fulfil_plan);
  // The schema offers every status for every item. Refusing a Quillary post depends on the stored
  // item, which a schema cannot look at, so the handler does it.
  out.add(tool("set_media_status",
               "Sets an item's status by hand. It stays until the work moves past it. A post's status is set "
               "by publishing or scheduling it in Quillary.",
               {{"id", item_id}, {"status", statuses(prop("string"))}}, {"id", "status"}),
          handlers::set_media_status);
  // The list sent is the whole new set, so a caller who wants to add one tag sends the present
  // ones with it.
  out.add(tool("set_media_tags", "Replaces an item's tags.", {{"id", item_id}, {"tags", strings()}}, {"id", "tags"}),
          handlers::set_media_tags);
  out.add(tool("set_media_notes", "Replaces an item's notes: an outline, a script, what is left to do.",
               {{"id", item_id}, {"notes", prop("string")}}, {"id", "notes"}),
          handlers::set_media_notes);
  out.add(tool("add_media",
               "Adds video, audio or picture files to the library where they are (nothing is copied), as "
               "ready. Files already in it are left out.",
               {{"paths", strings("Absolute paths.")}}, {"paths"}),
          handlers::add_media);
  // Returning a member of a local does not move it by itself; without the move every row would be
  // copied.
  return std::move(out.list);
}

const std::vector<Tool>& catalogue() {
  // Built at the first call and kept until the process ends. Initialising a local static is
  // thread-safe, and the list is const, so references to its rows stay valid.
  static const std::vector<Tool> list = rows();
  return list;
}

}  // namespace

Json tools() {
  Json out = Json::array();
  // Clients get the tools in the order of rows().
  for (const Tool& t : catalogue()) out.push_back(t.descriptor);
  return out;
}

// Nothing is returned when no tool has the name, which lets the caller tell an unknown tool from
// one that ran and failed, since that failure is inside the Outcome.
std::optional<Outcome> call(std::string_view name, const Json& arguments) {
  for (const Tool& t : catalogue())
    if (t.name == name) return t.run(arguments);
  return std::nullopt;
}

}  // namespace kestrum::library::mcp
