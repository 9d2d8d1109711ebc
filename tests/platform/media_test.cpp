/*
 * Checks that media is accepted by what its bytes are and not by its extension alone. The first
 * test feeds bytes and an extension straight to check_kind; the second goes through read_checked,
 * which also has to refuse links, pipes, folders and files over the size limit before handing the
 * bytes back.
 */
#include "platform/media.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/encoding.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace platform::media {
namespace {

namespace stdfs = std::filesystem;
using namespace std::string_literals;

// A 1×1 PNG.
const std::string kPng = *encoding::base64_decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// Takes ints so that values above 0x7f can be written without a cast at each call; rest may
// contain zero bytes.
std::string bytes(std::initializer_list<int> values, std::string_view rest = {}) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  out += rest;
  return out;
}

TEST(CheckKind, TheBytesMustBeTheKindTheNameSays) {
  // The first four bytes are the box size, 0x18 = 24: 4 for the size, 8 for "ftypisom", 4 zeros
  // and 8 for "isomiso2". The s suffix keeps the zeros, where a plain literal would end at the
  // first one.
  const std::string mp4 = bytes({0, 0, 0, 0x18}, "ftypisom\0\0\0\0isomiso2"s);
  const std::string ebml = bytes({0x1a, 0x45, 0xdf, 0xa3, 0x9f});
  const std::string avi = "RIFF\x10\0\0\0AVI LIST"s;
  struct Case {
    std::string bytes;
    const char* ext;
    const char* refusal;  // empty: taken
  };
  // The extension's case doesn't matter. RIFF is shared by several formats, so the name after the
  // size decides: "AVI " passes as avi, "WAVE" doesn't.
  const std::vector<Case> cases = {
      {kPng, "png", ""},
      {kPng, "PNG", ""},
      {kPng, "jpg", "isn't a jpg image"},
      {kPng.substr(0, 30), "png", "isn't a png image"},  // the signature alone does not decode
      {"my private notes", "png", "isn't a png image"},
      {"GIF89a", "gif", "isn't a gif image"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "svg", ""},
      {"# notes", "svg", "isn't a svg image"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "webp", ""},
      {mp4, "mp4", ""},
      {mp4, "mov", ""},
      {ebml, "webm", ""},
      {ebml, "mkv", ""},
      {avi, "avi", ""},
      {"#!/bin/sh\ntouch /tmp/owned\n", "mp4", "isn't a mp4 video"},
      {mp4, "webm", "isn't a webm video"},
      {"", "mkv", "isn't a mkv video"},
      {"RIFF\x10\0\0\0WAVE"s, "avi", "isn't an avi video"},
      {kPng, "txt", "isn't an image or a video"},
  };
  for (const auto& c : cases) {
    auto done = check_kind(c.bytes, c.ext);
    if (*c.refusal == '\0') {
      EXPECT_TRUE(done.ok()) << c.ext << ": " << done.error().full();
    } else {
      ASSERT_FALSE(done.ok()) << c.ext << " taken from " << c.bytes;
      EXPECT_EQ(done.error().full(), c.refusal);
    }
  }
}

TEST(ReadChecked, OnlyTheFileItselfAndOnlyWhatItClaims) {
  test_support::TempDir dir;
  const stdfs::path d = dir.path();
  ASSERT_TRUE(fs::replace(d / "photo.png", kPng));
  ASSERT_TRUE(fs::replace(d / "secret.md", "my private notes"));
  // One link leads to notes and the other to a good picture. Both get the same refusal, so the
  // link itself is the reason and not the content behind it.
  stdfs::create_symlink(d / "secret.md", d / "team-photo.png");
  stdfs::create_symlink(d / "photo.png", d / "alias.png");
  // With no writer, a plain blocking open for reading would hang here.
  ASSERT_EQ(::mkfifo((d / "pipe.png").c_str(), 0600), 0);
  stdfs::create_directory(d / "folder.png");
  struct Case {
    const char* file;
    std::string error;  // after "{path}"; empty: read
  };
  const std::vector<Case> cases = {
      {"photo.png", ""},
      {"team-photo.png", " is a link: only the file itself can be taken"},
      {"alias.png", " is a link: only the file itself can be taken"},
      {"pipe.png", " is not a regular file"},
      {"folder.png", " is not a regular file"},
      {"secret.md", " isn't an image or a video"},
      {"none.png", ": No such file or directory"},
  };
  for (const auto& c : cases) {
    // 1 << 20 is 1048576 bytes, far more than these files hold, so the limit plays no part in the
    // table.
    auto got = read_checked(d / c.file, 1 << 20);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.file << ": " << got.error().full();
      EXPECT_EQ(*got, kPng);
    } else {
      ASSERT_FALSE(got) << c.file;
      EXPECT_EQ(got.error().full(), (d / c.file).string() + c.error);
    }
  }
  // The same file passed above, so the limit of 10 bytes is the sole reason for this error.
  EXPECT_EQ(read_checked(d / "photo.png", 10).error().full(), (d / "photo.png").string() + ": larger than 10 bytes");
}

}  // namespace
}  // namespace platform::media
