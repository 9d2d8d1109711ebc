// Every load reads every post's head, so reading one must stay cheap.
#include <benchmark/benchmark.h>

#include <string>

#include "frontmatter/frontmatter.hpp"

namespace {

// Both samples are built once, outside the timed loops. The 4,000-character body after the header
// makes it show in the timing if reading the fields also walks the text.
const std::string kYamlPost =
    "---\ntitle: \"A checklist before every walk\"\ndescription: \"Ten things that fit in one pocket.\"\n"
    "date: 2026-05-04T09:00:00+02:00\ntags:\n  - walking\n  - gear\nstatus: draft\nauthor: Mira Holt\n---\n\n"
    "# A checklist\n\n" +
    std::string(4000, 'x') + "\n";

// Has an array spread over several lines and a table after the top-level keys, so the parser meets
// more than plain key and value lines.
const std::string kTomlPost =
    "+++\ntitle = \"Reading old maps\"\ndescription = \"What a 1910 survey map still tells a walker today.\"\n"
    "date = 2026-03-09T08:30:00+01:00\ntags = [\n  \"maps\",\n  \"walking\",\n]\nstatus = \"published\"\n"
    "[params]\nweight = 3\n+++\n\n# Reading old maps\n\n" +
    std::string(4000, 'x') + "\n";

void BM_FieldsYaml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quillary::frontmatter::fields(kYamlPost));
}
BENCHMARK(BM_FieldsYaml);

void BM_FieldsToml(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quillary::frontmatter::fields(kTomlPost));
}
BENCHMARK(BM_FieldsToml);

void BM_EditToml(benchmark::State& state) {
  using quillary::frontmatter::Field;
  // Replaces a four-line array with a single tag. The sample is constant, so every pass edits the
  // same text.
  for (auto _ : state) benchmark::DoNotOptimize(quillary::frontmatter::edit(kTomlPost, "tags", Field::List{{"a"}}, {}));
}
BENCHMARK(BM_EditToml);

}  // namespace
