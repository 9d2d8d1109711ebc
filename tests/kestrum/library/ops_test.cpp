/*
 * Exercises the library's editing operations, from merging an app's report into a stored item to
 * dropping stale ones. The merge cases work on values alone; the other tests build a LibraryEnv
 * first, so that operations taking no folder argument find the temporary library through the
 * environment. A typical test seeds items with write, calls an operation, then reads the result
 * back through stored or load_all. Where a call must leave a file alone, the test sets its
 * modification time back to second 1 and checks that it is still there afterwards.
 */
#include "kestrum/library/ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "kestrum/library/store.hpp"
#include "library_env.hpp"

namespace kestrum::library {
namespace {

using test_support::LibraryEnv;
using test_support::sample_item;

// A missing item is a non-fatal failure and gives a default Item, so the test goes on without
// touching an empty optional.
Item stored(std::string_view id) {
  auto item = get(id);
  EXPECT_TRUE(item) << id;
  return item.value_or(Item{});
}

// Callers compare only tv_sec, against the 1 they planted with utimensat.
struct timespec mtime(const stdfs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mtim;
}

// For media, a report counts as news only if it goes beyond the app's last one, kept in
// auto_status. Comparing with status alone would not do: Polishing ranks below Ready, so a
// repeated Ready would undo a Polishing set by hand. Posts simply follow the app, even from
// Published back to Queued.
TEST(Merge, StatusRuleForMediaAndPosts) {
  struct Case {
    const char* name;
    Kind kind;
    Status old_status;
    std::optional<Status> old_auto;
    bool old_manual;
    Status incoming;
    Status want_status;
    bool want_manual;
    // Either "old" or "new", the dates given to the two inputs, so it tells which side supplied
    // the date.
    const char* want_date;
  };
  const std::vector<Case> cases = {
      {"raised by use survives the same report", Kind::Video, Status::Posted, Status::Ready, false, Status::Ready,
       Status::Posted, false, "old"},
      {"set by hand survives the same report", Kind::Video, Status::Polishing, Status::Ready, true, Status::Ready,
       Status::Polishing, true, "old"},
      {"a later report wins", Kind::Video, Status::Polishing, Status::Ready, true, Status::Queued, Status::Queued,
       false, "new"},
      {"no report moves media backwards", Kind::Audio, Status::Ready, std::nullopt, true, Status::Recording,
       Status::Ready, true, "old"},
      {"without auto an equal report keeps the old", Kind::Image, Status::Ready, std::nullopt, true, Status::Ready,
       Status::Ready, true, "old"},
      {"a post takes the app's status", Kind::Blog, Status::Published, Status::Published, true, Status::Queued,
       Status::Queued, false, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item old = sample_item("x", c.kind, c.old_status);
    old.auto_status = c.old_auto;
    old.manual = c.old_manual;
    old.date = "old";
    Item incoming = sample_item("x", c.kind, c.incoming);
    incoming.date = "new";
    // merge is called directly here, so the test records the reported status itself.
    incoming.auto_status = c.incoming;
    Item merged = merge(incoming, old);
    EXPECT_EQ(merged.status, c.want_status);
    EXPECT_EQ(merged.manual, c.want_manual);
    EXPECT_EQ(merged.date, c.want_date);
    // This holds in each row, even where the report loses: Recording is remembered although the
    // status stays Ready.
    EXPECT_EQ(merged.auto_status, c.incoming);
  }
}

TEST(Merge, TagsLinksNotesAndAddress) {
  Item old = sample_item("x");
  old.tags = {"b", "a", "b"};
  old.links = {{"q", "old label", "/post.md"}, {"g", "kept", "/other.md"}};
  old.notes = "stored notes";
  old.url = "https://old";
  old.files = {{"/old.mp4", Role::Video}};
  old.updated = 5;
  Item incoming = sample_item("x");
  incoming.tags = {"a", "c"};
  incoming.links = {{"q", "new label", "/post.md"}};
  incoming.files = {{"/new.mp4", Role::Video}};
  incoming.auto_status = incoming.status;
  Item merged = merge(incoming, old);
  // Incoming tags come first, then stored ones not yet present: {a, c} and {b, a, b} give {a, c,
  // b}, with the second b dropped.
  EXPECT_EQ(merged.tags, (std::vector<std::string>{"a", "c", "b"}));
  ASSERT_EQ(merged.links.size(), 2u);
  // A link that agrees with a stored one in its first and third fields replaces its label instead
  // of adding an entry. Stored links without a counterpart follow.
  EXPECT_EQ(merged.links[0].label, "new label");
  EXPECT_EQ(merged.links[1].label, "kept");
  // Empty incoming notes don't erase stored ones, while non-empty notes replace them, as the last
  // check shows.
  EXPECT_EQ(merged.notes, "stored notes");
  EXPECT_EQ(merged.url, "https://old");
  // Files are not united as tags and links are: the report's list replaces the stored one.
  EXPECT_EQ(merged.files, incoming.files);
  // The stored 5 wins over the sample's 1000, so a merge that changes nothing else still compares
  // equal to the stored item.
  EXPECT_EQ(merged.updated, 5u);
  incoming.notes = "new notes";
  EXPECT_EQ(merge(incoming, old).notes, "new notes");
}

// The second report differs only in updated, 42 instead of 1000, which doesn't count as a change.
// The caller gets the stored time back.
TEST(Upsert, AnUnchangedItemIsNotWritten) {
  LibraryEnv env;
  auto first = upsert(sample_item("a"));
  ASSERT_TRUE(first.ok());
  const auto file = item_file(env.folder(), "a");
  // The first entry leaves the access time alone; the second sets the modification time to one
  // second after the epoch. A rewrite would show even within the same clock tick.
  struct timespec back[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), back, 0), 0);
  Item again = sample_item("a");
  again.updated = 42;
  auto second = upsert(again);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->updated, first->updated);
  EXPECT_EQ(mtime(file).tv_sec, 1);
}

// A stored file that doesn't parse doesn't stop an upsert: it is replaced, and the returned item
// equals what is then on disk.
TEST(Upsert, WritesOverAMalformedFileAndFailsWithoutFolder) {
  LibraryEnv env;
  stdfs::create_directories(env.folder());
  std::ofstream(item_file(env.folder(), "a")) << "{not json";
  auto item = upsert(sample_item("a"));
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(stored("a"), *item);
  ::setenv("ORVENDEL_LIBRARY", "", 1);
  ::setenv("XDG_CONFIG_HOME", (env.scratch() / "config").c_str(), 1);
  EXPECT_TRUE(upsert(sample_item("b")).ok());
  // The config folder didn't exist before, so the write also made the folders leading to the
  // library.
  EXPECT_TRUE(stdfs::exists(item_file(env.scratch() / "config/orvendel/library", "b")));
}

TEST(Used, FindsTheFileAndRaisesTheStatus) {
  LibraryEnv env;
  auto clip = env.touch("media/clip.mp4");
  stdfs::create_symlink(clip, env.scratch() / "link.mp4");
  Item item = sample_item("take", Kind::Video, Status::Ready);
  item.files = {{clip, Role::Video}};
  item.manual = true;
  ASSERT_TRUE(write(env.folder(), item).ok());
  const Link link{"quillary", "X draft: hi", "/site/x/hi.md"};

  // The doubled slash makes this another string for the same file, so comparing strings would miss
  // it.
  auto spelled = env.scratch().string() + "/media//clip.mp4";
  // value_or(false) makes an error fail the check just like a false answer. The last call below
  // expects false and uses value_or(true) for the same reason.
  EXPECT_EQ(used(spelled, link, Status::Ready).value_or(false), true);
  Item after = stored("take");
  ASSERT_EQ(after.links.size(), 1u);
  EXPECT_EQ(after.status, Status::Ready);
  EXPECT_TRUE(after.manual);

  // The same link and no later status: nothing is written.
  const auto file = item_file(env.folder(), "take");
  struct timespec back[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), back, 0), 0);
  // The symlink leads to the same item. True means that an item holds the file, not that something
  // changed: the link is already there and Polishing is no advance on Ready.
  EXPECT_EQ(used(env.scratch() / "link.mp4", link, Status::Polishing).value_or(false), true);
  EXPECT_EQ(mtime(file).tv_sec, 1);

  // Queued is later than Ready, so the status rises, the hand-set mark is cleared and the date
  // becomes today. The link is still held once.
  EXPECT_EQ(used(clip, link, Status::Queued).value_or(false), true);
  after = stored("take");
  EXPECT_EQ(after.status, Status::Queued);
  EXPECT_FALSE(after.manual);
  EXPECT_EQ(after.date, today());
  EXPECT_EQ(after.links.size(), 1u);

  EXPECT_EQ(used(env.scratch() / "none.mp4", link, Status::Queued).value_or(true), false);
}

TEST(HandEdits, DatesTagsNotesAndStatus) {
  LibraryEnv env;
  Item take = sample_item("take");
  take.auto_status = Status::Ready;
  ASSERT_TRUE(write(env.folder(), take).ok());
  ASSERT_TRUE(write(env.folder(), sample_item("post", Kind::Blog, Status::Queued)).ok());

  EXPECT_TRUE(set_date("take", "  2026-11-05 ").ok());
  EXPECT_EQ(stored("take").date, "2026-11-05");
  EXPECT_TRUE(set_date("take", "2026-11-05T09:00").ok());
  EXPECT_EQ(stored("take").date, "2026-11-05T09:00");
  // Each breaks a different rule: a space instead of T, a one-digit day, a day February doesn't
  // have, and hour 24.
  for (const char* bad : {"2026-11-05 09:00", "2026-11-5", "2026-02-30", "2026-11-05T24:00"}) {
    auto st = set_date("take", bad);
    ASSERT_FALSE(st.ok()) << bad;
    EXPECT_EQ(st.error().message(), "a date is like 2026-11-05 or 2026-11-05T09:00, not " + std::string(bad));
  }
  auto post = set_date("post", "2026-11-05");
  ASSERT_FALSE(post.ok());
  EXPECT_EQ(post.error().message(), "a post's date is in its own file: move it in Quillary");

  // Tags are trimmed and blank ones dropped, but a repeated tag stays, unlike in merge.
  EXPECT_TRUE(set_tags("take", {" a ", "", " ", "b", "a"}).ok());
  EXPECT_EQ(stored("take").tags, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_TRUE(set_notes("take", "  outline \n").ok());
  EXPECT_EQ(stored("take").notes, "outline");

  // By hand a status may also go backwards, here from Queued to Ready. The item is marked manual
  // and dated today.
  EXPECT_TRUE(set_status("post", Status::Ready).ok());
  Item p = stored("post");
  EXPECT_EQ(p.status, Status::Ready);
  EXPECT_TRUE(p.manual);
  EXPECT_EQ(p.date, today());
  EXPECT_TRUE(set_status("take", Status::Polishing).ok());
  // auto_status keeps the app's last report. merge needs it to tell a repeated report from a later
  // one.
  EXPECT_EQ(stored("take").auto_status, Status::Ready);

  EXPECT_FALSE(set_status("nobody", Status::Ready).ok());
  EXPECT_FALSE(set_tags("nobody", {}).ok());
}

TEST(AddFiles, AddsMediaNotAlreadyHeld) {
  LibraryEnv env;
  auto pic = env.touch("in/Trip.photo.JPG");
  auto text = env.touch("in/notes.txt");
  auto held = env.touch("in/held.mp4");
  Item holder = sample_item("holder");
  holder.files = {{held, Role::Source}};
  ASSERT_TRUE(write(env.folder(), holder).ok());
  // The text file is dropped for its type and held.mp4 because an item already holds it, even
  // though only as a Source.
  auto added = add_files({text, held, pic, pic});
  ASSERT_TRUE(added.ok()) << added.error().full();
  // The library is read once per call, so a path given twice merges into its own item.
  ASSERT_EQ(added->size(), 2u);
  EXPECT_EQ((*added)[1].id, (*added)[0].id);
  EXPECT_EQ(load_all().size(), 2u);
  const Item& item = (*added)[0];
  EXPECT_EQ(item.id, "library:" + pic.string());
  EXPECT_EQ(item.app, "library");
  EXPECT_EQ(item.kind, Kind::Image);
  // Only the last extension is cut off, and the upper-case JPG still counts as a picture.
  EXPECT_EQ(item.title, "Trip.photo");
  EXPECT_EQ(item.status, Status::Ready);
  EXPECT_EQ(item.files, (std::vector<File>{{pic, Role::Image}}));
}

TEST(PlanAndFulfil, IdeasHandOverNotesTagsAndLinks) {
  LibraryEnv env;
  // Letters are lowered and each space or mark becomes a dash, with no trimming or collapsing. So
  // "? " in the title below gives two dashes.
  EXPECT_EQ(slug(" New Vlog!"), "-new-vlog-");
  auto idea = plan(Kind::Video, "Ça va? Oui", " 2026-11-05 ", " A ", {"x", "y"});
  ASSERT_TRUE(idea.ok());
  EXPECT_EQ(idea->id.rfind("plan:", 0), 0u);
  EXPECT_NE(idea->id.find("-ça-va--oui"), std::string::npos);
  EXPECT_EQ(idea->status, Status::Planned);
  EXPECT_EQ(idea->date, "2026-11-05");
  EXPECT_EQ(idea->notes, "A");

  Item made = sample_item("made");
  made.notes = "B";
  made.tags = {"y"};
  ASSERT_TRUE(write(env.folder(), made).ok());
  auto result = fulfil(idea->id, "made");
  ASSERT_TRUE(result.ok()) << result.error().full();
  // The idea's notes come first, then a blank line and the item's own. Tags go the other way
  // round: the item's y, then the idea's x.
  EXPECT_EQ(result->notes, "A\n\nB");
  EXPECT_EQ(result->tags, (std::vector<std::string>{"y", "x"}));
  EXPECT_EQ(result->title, "Take");
  EXPECT_FALSE(get(idea->id));
  EXPECT_EQ(stored("made"), *result);

  auto again = fulfil("made", "made");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), "made isn't a planned idea");

  // Fulfilling an idea with itself must not remove it, as a finished handover otherwise does, or
  // its only copy would be lost.
  auto self = plan(Kind::Audio, "Self", "", "", {});
  ASSERT_TRUE(self.ok());
  ASSERT_TRUE(fulfil(self->id, self->id).ok());
  EXPECT_TRUE(get(self->id));
}

TEST(Retain, RemovesOnlyThatAppsStaleItemsUnderThePrefix) {
  LibraryEnv env;
  // In order: an item on the keep list, a stale one, one under another prefix, and one of another
  // app. The closing "::" of the prefix keeps /s from matching /s2.
  for (auto [id, app] :
       std::vector<std::pair<const char*, const char*>>{{"quillary:/s::blog::en::a.md", "quillary"},
                                                        {"quillary:/s::blog::en::b.md", "quillary"},
                                                        {"quillary:/s2::blog::en::a.md", "quillary"},
                                                        {"quillary:/s::blog::en::c.md", "glazereel"}}) {
    Item item = sample_item(id);
    item.app = app;
    ASSERT_TRUE(write(env.folder(), item).ok());
  }
  ASSERT_TRUE(retain("quillary", "quillary:/s::", {"quillary:/s::blog::en::a.md"}).ok());
  std::set<std::string> left;
  for (const Item& item : load_all()) left.insert(item.id);
  EXPECT_EQ(left, (std::set<std::string>{"quillary:/s::blog::en::a.md", "quillary:/s2::blog::en::a.md",
                                         "quillary:/s::blog::en::c.md"}));
  // An empty keep list clears all that app's items under the prefix, leaving the /s2 item and the
  // glazereel one.
  ASSERT_TRUE(retain("quillary", "quillary:/s::", {}).ok());
  EXPECT_EQ(load_all().size(), 2u);
}

TEST(SameFile, ComponentsThenDisk) {
  LibraryEnv env;
  auto real = env.touch("a/b.mp4");
  stdfs::create_symlink(real, env.scratch() / "l.mp4");
  // These paths needn't exist: repeated slashes, "." and a closing slash vanish when components
  // are compared.
  EXPECT_TRUE(same_file("/x//y/./z/", "/x/y/z"));
  EXPECT_FALSE(same_file("./x", "x"));
  EXPECT_TRUE(same_file(env.scratch() / "l.mp4", real));
  EXPECT_TRUE(same_file(env.scratch() / "a/../a/b.mp4", real));
  // ".." is not worked out from the text, and with nothing on disk to resolve it the paths stay
  // different. The line above passes because its file exists.
  EXPECT_FALSE(same_file("/gone/a", "/gone/../gone/a"));
}

}  // namespace
}  // namespace kestrum::library
