// Hashes, message authentication and random bytes over OpenSSL 3.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::crypto {

// The 32-byte SHA-256 digest of the bytes (raw; hex_encode it to show it).
std::string sha256(std::string_view bytes);

// The same digest over bytes given piece by piece, for data too large to hold.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // The digest of everything given; the hasher then starts afresh.
  std::string finish();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};
// The 32-byte HMAC-SHA-256 of `data` under `key`.
std::string hmac_sha256(std::string_view key, std::string_view data);
// `count` bytes from the system's secure random source.
Result<std::string> random_bytes(size_t count);

// Loads the crypto library, if it is not yet, and has it keep its state when the process
// exits instead of freeing it under threads still using it (a hash, a request's TLS).
// Needed before anything else starts the library; every function here does it first.
void keep_state_until_exit();

}  // namespace platform::crypto
