// The model's repurpose plan: the tolerant reader never drops or changes a clip
// that the reply holds whole (an object with numeric start and end and a text caption).
#include "check.hpp"
#include "platform/json.hpp"
#include "repurpose/plan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view reply = fuzz::text(data, size);
  auto plan = quillary::repurpose::parse_plan(reply);
  if (!plan) return 0;
  std::size_t first = reply.find('{');
  std::size_t last = reply.rfind('}');
  auto parsed = platform::json::parse(reply.substr(first, last - first + 1));
  fuzz::check(parsed.ok(), "a plan read from JSON that parses");
  auto clips = parsed->value.find("clips");
  if (clips == parsed->value.end()) return 0;
  fuzz::check(clips->size() == plan->clips.size(), "every clip of the reply is kept");
  for (std::size_t i = 0; i < clips->size(); ++i) {
    const auto& in = (*clips)[i];
    if (!in.is_object()) continue;
    auto start = in.find("start"), end = in.find("end"), caption = in.find("caption");
    if (start == in.end() || end == in.end() || caption == in.end()) continue;
    if (!start->is_number() || !end->is_number() || !caption->is_string()) continue;
    const auto& out = plan->clips[i];
    fuzz::check(out.start == start->get<double>() && out.end == end->get<double>(), "a whole clip keeps its times");
    fuzz::check(out.caption == caption->get<std::string>(), "a whole clip keeps its caption");
  }
  return 0;
}
