#include <charconv>
#include <cmath>
#include <cstdlib>

#include "frontmatter/flat.hpp"
#include "frontmatter/frontmatter.hpp"
#include "frontmatter/whitespace.hpp"

namespace quillary::frontmatter {
namespace {

// The shortest text that reads back as the same double, laid out with a
// fraction or an exponent: 1.0, 0.25, 1e21, 1.5e-7.
std::string shortest(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(d);
  std::string_view s(buf, static_cast<size_t>(end - buf));
  std::string out;
  if (!s.empty() && s[0] == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  int length = static_cast<int>(digits.size());
  int k = exp10 - (length - 1);  // value = digits * 10^k
  int kk = length + k;           // 10^(kk-1) <= value < 10^kk
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk)) + "." + digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(static_cast<size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

Fields fields(std::string_view text) {
  auto parts = split(text);
  if (!parts) return {};
  if (parts->format == Format::yaml) {
    if (auto flat = detail::flat_yaml_fields(parts->head)) return std::move(*flat);
    return detail::yaml_fields(parts->head);
  }
  if (auto flat = detail::flat_toml_fields(parts->head)) return std::move(*flat);
  return detail::toml_fields(parts->head);
}

std::optional<std::string> text(const Fields& fields, std::string_view key) {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  const nlohmann::json& v = it->second;
  switch (v.type()) {
    case nlohmann::json::value_t::string: return v.get<std::string>();
    case nlohmann::json::value_t::boolean: return std::string(v.get<bool>() ? "true" : "false");
    case nlohmann::json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return shortest(v.get<double>());
    default: return std::nullopt;
  }
}

std::vector<std::string> list(const Fields& fields, std::string_view key) {
  std::vector<std::string> out;
  auto it = fields.find(key);
  if (it == fields.end()) return out;
  const nlohmann::json& v = it->second;
  if (v.is_array()) {
    for (const auto& item : v)
      if (item.is_string()) out.push_back(item.get<std::string>());
  } else if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    size_t begin = 0;
    for (;;) {
      size_t comma = s.find(',', begin);
      std::string_view piece = detail::trim(
          std::string_view(s).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
      if (!piece.empty()) out.emplace_back(piece);
      if (comma == std::string::npos) break;
      begin = comma + 1;
    }
  }
  return out;
}

std::optional<bool> flag(const Fields& fields, std::string_view key) {
  auto it = fields.find(key);
  if (it == fields.end()) return std::nullopt;
  const nlohmann::json& v = it->second;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

}  // namespace quillary::frontmatter
