/*
 * Opens shared libraries at run time and binds their functions by name. bind leaves a pointer null
 * when the name is absent, and complete tells afterwards whether all were found, so it has to be
 * checked before a pointer is called. load runs opening, binding and that check in one call.
 */
#include "platform/dynamic_library.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::dynamic_library::Library;

TEST(DynamicLibrary, MissingLibraryFailsNamingIt) {
  auto lib = Library::open("libquillary-test-absent.so.9");
  ASSERT_FALSE(lib.ok());
  EXPECT_EQ(lib.error().message(), "libquillary-test-absent.so.9 couldn't be loaded");
  EXPECT_GT(lib.error().chain().size(), 1u) << "the loader's reason is kept";
}

TEST(DynamicLibrary, BindsFunctionsAndNamesTheFirstMissingOne) {
  auto lib = Library::open("libc.so.6");
  ASSERT_TRUE(lib.ok()) << lib.error().full();
  // The type must match the real function by hand, as a lookup by name can't check it.
  std::size_t (*length)(const char*) = nullptr;
  lib->bind(length, "strlen");
  ASSERT_TRUE(lib->complete().ok());
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("four"), 4u);

  void (*absent)() = nullptr;
  // A second missing name shows that complete keeps the first failure and is not overwritten by
  // later ones.
  void (*also_absent)() = nullptr;
  lib->bind(absent, "quillary_test_absent");
  lib->bind(also_absent, "quillary_test_also_absent");
  EXPECT_EQ(absent, nullptr);
  auto done = lib->complete();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().full(), "libc.so.6 couldn't be loaded: libc.so.6 has no function quillary_test_absent");
}

// `load` gives the bound functions, or the error of whichever step failed.
TEST(DynamicLibrary, LoadBindsAnApiOrSaysWhy) {
  struct Api {
    std::size_t (*length)(const char*);
  };
  auto bind_length = [](Library& lib, Api& api) { lib.bind(api.length, "strlen"); };
  auto api = platform::dynamic_library::load<Api>("libc.so.6", bind_length);
  ASSERT_TRUE(api.ok()) << api.error().full();
  EXPECT_EQ(api->length("four"), 4u);

  auto absent = platform::dynamic_library::load<Api>("libquillary-test-absent.so.9", bind_length);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error().message(), "libquillary-test-absent.so.9 couldn't be loaded");
  // The library opens here, so this error comes from binding and differs from the one above, where
  // opening failed.
  auto missing = platform::dynamic_library::load<Api>(
      "libc.so.6", [](Library& lib, Api& a) { lib.bind(a.length, "quillary_test_absent"); });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().full(), "libc.so.6 couldn't be loaded: libc.so.6 has no function quillary_test_absent");
}

}  // namespace
