/*
 * Narrows a CSS font-family list to the families that can be used, so that missing ones are not
 * passed on. present_families splits the list, keeps unquoted generic names and asks a predicate
 * about every other name; installed, which queries fontconfig, has the signature of such a
 * predicate. Doubt is settled in favour of keeping: a failed lookup counts as installed, and a
 * list that cannot be read or would end up empty comes back unchanged.
 */
#include "platform/window/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <vector>

namespace platform::window::fonts {

// Lists the fonts carrying this family name instead of asking for the best match, because a match
// would put a substitute in place of a missing family and so nearly always find something.
bool installed(std::string_view family) {
  // fontconfig needs text ending in NUL, which a string_view does not promise.
  const std::string name(family);
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
  // Only the family is requested of each font, as the number of fonts found is all that is used.
  // The argument list has to end with a null.
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                      FcObjectSetDestroy);
  if (!pattern || !objects) return true;  // unknown: kept
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> found(FcFontList(nullptr, pattern.get(), objects.get()),
                                                                FcFontSetDestroy);
  // A null set means the query failed, and that keeps the family just as a failed allocation does
  // above.
  return !found || found->nfont > 0;
}

namespace {

// Text of nothing but white space becomes empty. The casts to unsigned char are needed because
// isspace is undefined for negative values, which the bytes of non-ASCII names can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Compares without regard to case, so Sans-Serif counts as well. The caller must rule out quoted
// names first, since the quotes are already gone here.
bool generic(std::string_view name) {
  static constexpr std::array<std::string_view, 14> kGeneric{
      "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
      "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",    "fangsong",  "-apple-system"};
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::find(kGeneric.begin(), kGeneric.end(), lower) != kGeneric.end();
}

}  // namespace

// Keeps the order and the spelling of the entries. With neither Foo nor Arial present, the list
// "Foo", Arial, serif gives serif. Taking the predicate as an argument keeps the parsing
// independent of the fonts on the machine.
std::string present_families(std::string_view list, const std::function<bool(std::string_view)>& has) {
  // Entries split at commas outside quotes.
  std::vector<std::string_view> entries;
  size_t start = 0;
  // Holds the quote character that opened the current string, or 0 outside one; an apostrophe
  // inside double quotes therefore does not end it.
  char quote = 0;
  // Runs one step past the end, where a comma is assumed, so the last entry is closed by the same
  // branch as the others. With a quote still open that comma is passed over and quote stays set.
  for (size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',') {
      entries.push_back(trim(list.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (quote) return std::string(list);  // not a list this reads
  std::string out;
  for (auto e : entries) {
    // An empty entry, as in Arial,,serif, is not valid CSS, so the list is left as it was. An
    // empty list ends here too, as it yields one empty entry.
    if (e.empty()) return std::string(list);
    // The length check keeps a single quote character from passing as both ends of a quoted name
    // and makes the substr below valid.
    const bool quoted = e.size() >= 2 && (e.front() == '"' || e.front() == '\'') && e.back() == e.front();
    const std::string_view name = quoted ? e.substr(1, e.size() - 2) : e;
    // A quoted generic name is a family's name, as CSS reads it.
    if (!(!quoted && generic(name)) && !has(name)) continue;
    if (!out.empty()) out += ", ";
    // Appends the entry with its quotes, not the bare name, so a name that needs quoting stays
    // valid.
    out += e;
  }
  // If nothing is left the original list is returned, as an empty value would not be a valid
  // font-family.
  return out.empty() ? std::string(list) : out;
}

}  // namespace platform::window::fonts
