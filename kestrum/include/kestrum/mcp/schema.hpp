// Builders for the JSON schemas of tool arguments.
#pragma once

#include <initializer_list>

#include "platform/json.hpp"

namespace kestrum::mcp::schema {

using Json = platform::json::Json;

// {"type": type, "description": description} (no description when null).
inline Json prop(const char* type, const char* description = nullptr) {
  Json p = Json::object();
  p["type"] = type;
  if (description) p["description"] = description;
  return p;
}

// The property restricted to the given values.
inline Json with_enum(Json p, std::initializer_list<const char*> values) {
  Json list = Json::array();
  for (const char* v : values) list.push_back(v);
  p["enum"] = std::move(list);
  return p;
}

}  // namespace kestrum::mcp::schema
