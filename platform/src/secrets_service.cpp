#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/dynamic_library.hpp"
#include "platform/secrets.hpp"

namespace platform::secrets {
namespace {

// libsecret (with GIO and the crypto library beneath it) is loaded on the first call to the
// store, so a process that never asks for a secret never maps it.
struct Secret {
  decltype(&::secret_password_lookup_sync) lookup_sync;
  decltype(&::secret_password_store_sync) store_sync;
  decltype(&::secret_password_clear_sync) clear_sync;
  decltype(&::secret_password_free) free;
  // The cancellables the calls take come from GIO, found among libsecret's dependencies.
  decltype(&::g_cancellable_new) cancellable_new;
  decltype(&::g_cancellable_cancel) cancellable_cancel;
  decltype(&::g_object_unref) object_unref;
};

const Result<Secret>& libsecret() {
  return dynamic_library::load_once<Secret>("libsecret-1.so.0", [](dynamic_library::Library& lib, Secret& s) {
    lib.bind(s.lookup_sync, "secret_password_lookup_sync");
    lib.bind(s.store_sync, "secret_password_store_sync");
    lib.bind(s.clear_sync, "secret_password_clear_sync");
    lib.bind(s.free, "secret_password_free");
    lib.bind(s.cancellable_new, "g_cancellable_new");
    lib.bind(s.cancellable_cancel, "g_cancellable_cancel");
    lib.bind(s.object_unref, "g_object_unref");
  });
}

// Without libsecret the store fails as one that does not answer, and callers fall back alike.
Error missing_error(std::string_view what) {
  return libsecret().error().context("the secret store couldn't " + std::string(what));
}

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string text(std::string_view what) const {
    std::string out = "the secret store couldn't " + std::string(what);
    if (error && error->message) out += ": " + std::string(error->message);
    return out;
  }
};

// Cancels a GCancellable when a call outlives its time limit. Made only once libsecret is loaded.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(libsecret()->cancellable_new()) {
    thread_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
        fired_ = true;
        libsecret()->cancellable_cancel(cancellable_);
      }
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
    libsecret()->object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  GCancellable* get() const { return cancellable_; }
  // Whether the call was cut off by the time limit; read after the call returned.
  bool fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  GCancellable* cancellable_;
  bool fired_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Set once a call ran out of time: the service on this session bus does not answer, so later
// calls in this process fail at once instead of waiting again.
std::atomic<bool> silent{false};

Error silent_error(std::string_view what) {
  return Error("the secret store couldn't " + std::string(what) + ": it did not answer in time");
}

// Remembers a call that ran out of time.
void note(Deadline& deadline) {
  if (deadline.fired()) silent = true;
}

class SecretServiceStore : public Store {
 public:
  explicit SecretServiceStore(SecretServiceOptions options) : options_(std::move(options)) {
    schema_.name = options_.schema.c_str();
    schema_.flags = SECRET_SCHEMA_NONE;
    schema_.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[1] = {"name", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  }

  Result<std::optional<std::string>> get(std::string_view name) override {
    if (silent) return silent_error("be read");
    if (!libsecret()) return missing_error("be read");
    std::string key(name);
    Deadline deadline(options_.timeout);
    ErrorHolder err;
    gchar* value = libsecret()->lookup_sync(&schema_, deadline.get(), &err.error, "application",
                                            options_.application.c_str(), "name", key.c_str(), nullptr);
    note(deadline);
    if (err.error) return fail(err.text("be read"));
    if (!value) return std::optional<std::string>{};
    std::string out(value);
    libsecret()->free(value);
    return std::optional<std::string>{std::move(out)};
  }

  Done put(std::string_view name, std::string_view value) override {
    if (silent) return silent_error("store a value");
    if (!libsecret()) return missing_error("store a value");
    std::string key(name);
    std::string secret(value);
    std::string label = options_.label_prefix.empty() ? key : options_.label_prefix + " " + key;
    Deadline deadline(options_.timeout);
    ErrorHolder err;
    gboolean ok = libsecret()->store_sync(&schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                          deadline.get(), &err.error, "application", options_.application.c_str(),
                                          "name", key.c_str(), nullptr);
    note(deadline);
    if (!ok) return fail(err.text("store a value"));
    return {};
  }

  Done remove(std::string_view name) override {
    if (silent) return silent_error("remove a value");
    if (!libsecret()) return missing_error("remove a value");
    std::string key(name);
    Deadline deadline(options_.timeout);
    ErrorHolder err;
    libsecret()->clear_sync(&schema_, deadline.get(), &err.error, "application", options_.application.c_str(), "name",
                            key.c_str(), nullptr);
    note(deadline);
    if (err.error) return fail(err.text("remove a value"));
    return {};
  }

 private:
  SecretServiceOptions options_;
  SecretSchema schema_{};
};

}  // namespace

std::unique_ptr<Store> secret_service(SecretServiceOptions options) {
  return std::make_unique<SecretServiceStore>(std::move(options));
}

}  // namespace platform::secrets
