// Library items for the library benchmarks: `count` takes, half pictures and half videos, each with a file of its
// own in `media`.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrum/library/store.hpp"

namespace bench {

inline std::vector<kestrum::library::Item> studio_takes(const std::filesystem::path& media, int count) {
  namespace lib = kestrum::library;
  std::filesystem::create_directories(media);
  std::vector<lib::Item> items;
  for (int i = 0; i < count; ++i) {
    auto path = media / ("take" + std::to_string(i) + (i % 2 ? ".mp4" : ".png"));
    std::ofstream(path) << "x";
    lib::Item item;
    item.id = "take-" + std::to_string(i);
    item.app = i % 3 ? "glazereel" : "library";
    item.kind = i % 2 ? lib::Kind::Video : lib::Kind::Image;
    item.status = lib::Status::Ready;
    item.title = "Studio take number " + std::to_string(i);
    item.tags = {"studio", "take"};
    item.date = "2026-11-" + std::to_string(10 + i % 18);
    item.files = {{path, i % 2 ? lib::Role::Video : lib::Role::Image}};
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace bench
