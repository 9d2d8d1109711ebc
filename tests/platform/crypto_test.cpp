/*
 * Checks SHA-256 and HMAC-SHA-256 against known values and the random source by its properties,
 * then lets a worker hash while the process exits. Digests are compared as lower-case hex text.
 */
#include "platform/crypto.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/encoding.hpp"
#include "platform/rt/pool.hpp"

namespace platform::crypto {
namespace {

using encoding::hex_encode;

TEST(Crypto, Sha256KnownDigests) {
  EXPECT_EQ(hex_encode(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_encode(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million bytes is exactly 15,625 blocks of 64, so the padding needs a further block of its
  // own.
  EXPECT_EQ(hex_encode(sha256(std::string(1'000'000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Crypto, HmacSha256KnownValues) {
  // RFC 4231 test case 2, and an empty key.
  EXPECT_EQ(hex_encode(hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex_encode(hmac_sha256("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Crypto, RandomBytes) {
  auto a = random_bytes(32), b = random_bytes(32);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  // Asking for no bytes succeeds with an empty buffer; it is not an error.
  EXPECT_EQ(random_bytes(0)->size(), 0u);
}

}  // namespace
}  // namespace platform::crypto

// A worker still hashing while the process exits: the library's state outlives it.
TEST(Crypto, HashingOnAWorkerWhileTheProcessExits) {
  // Runs the child by starting the test binary afresh, so it doesn't inherit a fork of a process
  // that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::rt::submit_blocking([] {
          // The main thread exits after about 50 ms, well inside these 300, so exit handlers run
          // while hashing goes on. A crash there would change the expected exit code 0.
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
          while (std::chrono::steady_clock::now() < until) platform::crypto::sha256("abc");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
