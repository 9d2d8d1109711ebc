// Synchronising an unchanged 10,000-post site into a library that already holds
// its items: every run must write nothing (the folder's fingerprint stays put).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <kestrum/library/store.hpp>

#include "library/sync.hpp"
#include "state/posts.hpp"
#include "support/site_gen.hpp"
#include "support/temp_dir.hpp"

namespace {

// The constructor points the library at a temporary folder before anything syncs, then loads the
// site and syncs it once. That first sync does the writing, so later ones start with the items in
// place.
struct SyncedSite {
  test_support::TempDir temp;
  std::string site;
  quillary::state::ProjectPosts posts;
  size_t items = 0;

  SyncedSite() {
    ::setenv("ORVENDEL_LIBRARY", (temp.path() / "library").c_str(), 1);
    site = (temp.path() / "site").string();
    test_support::SiteSpec spec;
    spec.posts = 10000;
    spec.body_bytes = 200;
    test_support::generate_site(site, spec);
    posts = quillary::state::posts::load_posts(site);
    quillary::library::sync(site, posts);
    items = kestrum::library::load_all().size();
  }
};

SyncedSite& synced() {
  static SyncedSite s;
  return s;
}

void BM_SyncUnchangedSite(benchmark::State& state) {
  SyncedSite& s = synced();
  // Taken after synced() returns, so the writes of the first sync are already part of the stamp.
  const auto before = kestrum::library::stamp();
  for (auto _ : state) {
    quillary::library::sync(s.site, s.posts);
  }
  // One comparison after the loop covers all passes: a write in any of them that moves the stamp
  // fails the benchmark.
  if (kestrum::library::stamp() != before) state.SkipWithError("an unchanged sync wrote to the library");
  state.counters["items"] = static_cast<double>(s.items);
}
BENCHMARK(BM_SyncUnchangedSite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
