#include "platform/dynamic_library.hpp"

#include <dlfcn.h>

namespace platform::dynamic_library {

// dlerror's text belongs to the calling thread, so concurrent loads keep their own reasons.
Result<Library> Library::open(std::string soname) {
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return Error(why ? why : "unknown reason").context(soname + " couldn't be loaded");
  }
  return Library(handle, std::move(soname));
}

void* Library::find(const char* name) {
  void* address = ::dlsym(handle_, name);
  if (!address && missing_.empty()) missing_ = name;
  return address;
}

Done Library::complete() const {
  if (missing_.empty()) return {};
  return Error(soname_ + " has no function " + missing_).context(soname_ + " couldn't be loaded");
}

}  // namespace platform::dynamic_library
