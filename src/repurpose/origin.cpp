/*
 * Reads from front-matter fields where a social post was cut from, and names that source for
 * display. Without a non-empty repurposed_from there is no Origin; the other fields are optional,
 * and an unreadable clip time leaves the clip out instead of failing the read.
 */
#include "repurpose/origin.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "state/text.hpp"

namespace quillary::repurpose {

namespace {

// A number value, or a text that is a decimal floating-point number as a whole.
std::optional<double> number(const frontmatter::Fields& fields, std::string_view key) {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  if (it->second.is_number()) return it->second.get<double>();
  if (!it->second.is_string()) return std::nullopt;
  const auto& s = it->second.get_ref<const std::string&>();
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // The whole text must be a finite number: "12.5" is read, while "12.5s" stops early and "inf"
  // parses but is refused.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Origin> Origin::of(const frontmatter::Fields& fields) {
  auto from = frontmatter::text(fields, "repurposed_from");
  if (!from || from->empty()) return std::nullopt;
  Origin out;
  out.repurposed_from = std::move(*from);
  auto start = number(fields, "clip_start");
  auto end = number(fields, "clip_end");
  // A clip needs both ends, so one missing or unreadable number drops the pair.
  if (start && end) out.clip = std::pair{*start, *end};
  out.clip_quote = frontmatter::text(fields, "clip_quote").value_or("");
  out.hook = frontmatter::text(fields, "hook").value_or("");
  out.slides = frontmatter::list(fields, "slides");
  return out;
}

std::string Origin::source_name() const {
  auto last = std::filesystem::path(repurposed_from).filename();
  // A trailing slash gives an empty last component, so "talks/" is shown whole.
  if (last.empty() || last == "..") return repurposed_from;
  return state::text::lossy(last);
}

}  // namespace quillary::repurpose
