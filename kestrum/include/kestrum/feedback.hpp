// The address behind the header's Feedback link.
#pragma once

#include <string>

namespace kestrum::feedback {

// The maker's contact page with "?service=tools", then "&app=" (the app's name, blanks as %20) and "&v=" (its
// version) once the app has introduced itself.
std::string contact_url();

}  // namespace kestrum::feedback
