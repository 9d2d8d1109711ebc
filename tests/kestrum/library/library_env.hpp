// A library folder of its own for one test: ORVENDEL_LIBRARY points into a
// temporary folder (not created until the first write) and is restored after.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "kestrum/library/item.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class LibraryEnv {
 public:
  LibraryEnv() : folder_(temp_.path() / "nested" / "library"), env_("ORVENDEL_LIBRARY", folder_.string()) {}
  LibraryEnv(const LibraryEnv&) = delete;
  LibraryEnv& operator=(const LibraryEnv&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& scratch() const { return temp_.path(); }

  // Creates a file (and its folders) with some bytes; returns its path.
  std::filesystem::path touch(const std::filesystem::path& relative, const std::string& bytes = "x") const {
    auto path = temp_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << bytes;
    return path;
  }

 private:
  TempDir temp_;
  std::filesystem::path folder_;
  ScopedEnv env_;
};

inline kestrum::library::Item sample_item(std::string id, kestrum::library::Kind kind = kestrum::library::Kind::Video,
                                          kestrum::library::Status status = kestrum::library::Status::Ready) {
  kestrum::library::Item item;
  item.id = std::move(id);
  item.app = "glazereel";
  item.kind = kind;
  item.title = "Take";
  item.status = status;
  item.date = "2026-11-05";
  item.updated = 1000;
  return item;
}

}  // namespace test_support
