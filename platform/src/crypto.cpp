/*
 * Computes SHA-256 digests, HMAC-SHA256 codes and random bytes through libcrypto, which is opened
 * at run time. Calls reach the library through one process-wide table of function pointers:
 * loaded() fills it, kept() adds a setup call that must come first, and api() hands it out or ends
 * the process. The hashing functions take the table from api() and abort on failure. random_bytes
 * asks kept() instead, so it can do without the library and return an error.
 */
#include "platform/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dynamic_library.hpp"

namespace platform::crypto {

namespace {

// libcrypto is loaded on the first hash, so a process that never hashes never maps it.
struct Crypto {
  // decltype copies each signature from the OpenSSL headers without using the function itself, so
  // the types are checked and no link-time reference to libcrypto arises.
  decltype(&::EVP_sha256) sha256;
  decltype(&::EVP_Digest) digest;
  decltype(&::EVP_MD_CTX_new) md_ctx_new;
  decltype(&::EVP_MD_CTX_free) md_ctx_free;
  decltype(&::EVP_DigestInit_ex) digest_init;
  decltype(&::EVP_DigestUpdate) digest_update;
  decltype(&::EVP_DigestFinal_ex) digest_final;
  decltype(&::EVP_MAC_fetch) mac_fetch;
  decltype(&::EVP_MAC_free) mac_free;
  decltype(&::EVP_MAC_CTX_new) mac_ctx_new;
  decltype(&::EVP_MAC_CTX_free) mac_ctx_free;
  decltype(&::EVP_MAC_init) mac_init;
  decltype(&::EVP_MAC_update) mac_update;
  decltype(&::EVP_MAC_final) mac_final;
  decltype(&::OSSL_PARAM_construct_utf8_string) param_utf8_string;
  decltype(&::OSSL_PARAM_construct_end) param_end;
  decltype(&::RAND_bytes) rand_bytes;
  decltype(&::OPENSSL_init_crypto) init;
};

// A function added to Crypto needs a bind line here too: its type comes from the field, its
// address from the exported name in the string.
const Result<Crypto>& loaded() {
  return dynamic_library::load_once<Crypto>("libcrypto.so.3", [](dynamic_library::Library& lib, Crypto& c) {
    lib.bind(c.sha256, "EVP_sha256");
    lib.bind(c.digest, "EVP_Digest");
    lib.bind(c.md_ctx_new, "EVP_MD_CTX_new");
    lib.bind(c.md_ctx_free, "EVP_MD_CTX_free");
    lib.bind(c.digest_init, "EVP_DigestInit_ex");
    lib.bind(c.digest_update, "EVP_DigestUpdate");
    lib.bind(c.digest_final, "EVP_DigestFinal_ex");
    lib.bind(c.mac_fetch, "EVP_MAC_fetch");
    lib.bind(c.mac_free, "EVP_MAC_free");
    lib.bind(c.mac_ctx_new, "EVP_MAC_CTX_new");
    lib.bind(c.mac_ctx_free, "EVP_MAC_CTX_free");
    lib.bind(c.mac_init, "EVP_MAC_init");
    lib.bind(c.mac_update, "EVP_MAC_update");
    lib.bind(c.mac_final, "EVP_MAC_final");
    lib.bind(c.param_utf8_string, "OSSL_PARAM_construct_utf8_string");
    lib.bind(c.param_end, "OSSL_PARAM_construct_end");
    lib.bind(c.rand_bytes, "RAND_bytes");
    lib.bind(c.init, "OPENSSL_init_crypto");
  });
}

// By default the library frees its state from an exit handler, while pool workers may still be
// inside it; told first, it leaves that state to the system.
const Result<Crypto>& kept() {
  // A local static is initialised once even when several threads arrive together, so none of them
  // gets the table before the setup call has run.
  static const Result<Crypto>& crypto = []() -> const Result<Crypto>& {
    const auto& c = loaded();
    // The option only counts if it is given before libcrypto initialises itself, so it precedes
    // the other calls made through the table.
    if (c) c->init(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return c;
  }();
  return crypto;
}

// A digest has no way to fail, so without libcrypto the process stops here, as it would
// have stopped at start had the library been linked.
const Crypto& api() {
  const auto& crypto = kept();
  if (!crypto) {
    std::fprintf(stderr, "%s\n", crypto.error().full().c_str());
    std::abort();
  }
  return *crypto;
}

}  // namespace

// Loads libcrypto now instead of at the first hash. A failed load passes silently here and stops
// the process only when api() is called.
void keep_state_until_exit() { kept(); }

std::string sha256(std::string_view bytes) {
  // The buffer fits the largest digest OpenSSL has; `len` cuts the result to the 32 raw bytes of
  // SHA-256, which are not hex text.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // EVP_Digest only fails on allocation failure; abort rather than return a wrong digest.
  const Crypto& c = api();
  if (c.digest(bytes.data(), bytes.size(), out, &len, c.sha256(), nullptr) != 1) std::abort();
  return std::string(reinterpret_cast<char*>(out), len);
}

struct Sha256::Ctx {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{api().md_ctx_new(), api().md_ctx_free};
};

// The null test comes first, so a failed allocation never reaches digest_init.
Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  // As in sha256(): only allocation can fail here.
  if (!ctx_->md || api().digest_init(ctx_->md.get(), api().sha256(), nullptr) != 1) std::abort();
}

Sha256::~Sha256() = default;

// Pieces add up: update("ab") then update("c") leads to the same digest as sha256("abc").
void Sha256::update(std::string_view bytes) {
  if (api().digest_update(ctx_->md.get(), bytes.data(), bytes.size()) != 1) std::abort();
}

std::string Sha256::finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  const Crypto& c = api();
  if (c.digest_final(ctx_->md.get(), out, &len) != 1) std::abort();
  // A finalised context takes no more data, so it is started afresh and the object can hash
  // another message. The digest is already in `out`.
  if (c.digest_init(ctx_->md.get(), c.sha256(), nullptr) != 1) std::abort();
  return std::string(reinterpret_cast<char*>(out), len);
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
  const Crypto& c = api();
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(c.mac_fetch(nullptr, "HMAC", nullptr), c.mac_free);
  if (!mac) std::abort();
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(c.mac_ctx_new(mac.get()), c.mac_ctx_free);
  if (!ctx) std::abort();
  // The parameter only points at this array, which must therefore live until mac_init has read it.
  // A length of 0 makes OpenSSL measure the string.
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {c.param_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), c.param_end()};
  static const unsigned char kEmpty = 0;
  // EVP_MAC_init takes a null key as no key given, and an empty view may hold a null pointer, so
  // an empty key is passed as a real address with length 0.
  const auto* k = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
  if (c.mac_init(ctx.get(), k, key.size(), params) != 1) std::abort();
  if (c.mac_update(ctx.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) std::abort();
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t len = 0;
  if (c.mac_final(ctx.get(), out, &len, sizeof out) != 1) std::abort();
  return std::string(reinterpret_cast<char*>(out), len);
}

Result<std::string> random_bytes(size_t count) {
  std::string out(count, '\0');
  if (count == 0) return out;
  // Without libcrypto the kernel's source serves alone.
  if (const auto& crypto = kept();
      crypto && crypto->rand_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) == 1)
    return out;
  // Starts from the first byte, overwriting whatever a failed rand_bytes left. getrandom may
  // deliver fewer bytes than asked, so the loop moves on by what came, and a call interrupted by a
  // signal is repeated.
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::getrandom(out.data() + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("no random bytes: ") + std::strerror(errno));
    }
    done += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace platform::crypto
