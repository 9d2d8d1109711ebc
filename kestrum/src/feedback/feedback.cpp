/*
 * Builds the website's contact address; once an app record is set, its name, with spaces as %20,
 * and its version are added.
 */
#include "kestrum/feedback.hpp"

#include <kestrum/app.hpp>
#include <kestrum/endpoints.hpp>

namespace kestrum::feedback {

std::string contact_url() {
  std::string url = endpoints::website() + "/en/contact?service=tools";
  const app::App* a = app::get();
  if (!a) return url;
  url += "&app=";
  for (char c : a->name) url += c == ' ' ? std::string("%20") : std::string(1, c);
  url += "&v=" + a->version;
  return url;
}

}  // namespace kestrum::feedback
