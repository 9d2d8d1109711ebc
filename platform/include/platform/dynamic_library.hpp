// Shared libraries opened at run time, on first use, so that a process loads only
// the libraries it calls into.
#pragma once

#include <string>
#include <utility>

#include "platform/result.hpp"

namespace platform::dynamic_library {

// A library opened with every symbol bound at once and kept to itself
// (RTLD_NOW | RTLD_LOCAL). It is never closed: threads may still be inside it
// while the process exits.
class Library {
 public:
  // Fails with the loader's reason when the library is missing or cannot be loaded.
  static Result<Library> open(std::string soname);

  // Sets `slot`, a function pointer, to the library's function `name`. A missing
  // name leaves `slot` null and is reported by `complete`.
  template <class F>
  void bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(find(name));
  }
  // Fails naming the first function `bind` did not find.
  Done complete() const;

  const std::string& soname() const { return soname_; }

 private:
  Library(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
  void* find(const char* name);

  void* handle_;
  std::string soname_;
  std::string missing_;
};

// The functions `bind(library, api)` takes from `soname` into an `Api`; fails when the
// library cannot be opened or a function is missing.
template <class Api, class Bind>
Result<Api> load(std::string soname, Bind&& bind) {
  auto lib = Library::open(std::move(soname));
  if (!lib) return std::move(lib).error();
  Api api{};
  bind(*lib, api);
  if (auto bound = lib->complete(); !bound) return std::move(bound).error();
  return api;
}

// `load`, done on the first call for each `Api` (thread-safe). The result is never
// destroyed: threads may still be inside the library while the process exits.
template <class Api, class Bind>
const Result<Api>& load_once(std::string soname, Bind&& bind) {
  static const auto* loaded = new Result<Api>(load<Api>(std::move(soname), std::forward<Bind>(bind)));
  return *loaded;
}

}  // namespace platform::dynamic_library
