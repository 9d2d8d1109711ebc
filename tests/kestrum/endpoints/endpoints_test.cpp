#include "kestrum/endpoints.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace {

// An override without an http:// or https:// scheme would have the HTTP client
// guess one; it is ignored and the built-in address stays.
TEST(Endpoints, OverridesNeedAWebScheme) {
  struct Address {
    const char* variable;
    std::function<std::string()> get;
  } addresses[] = {{"TOVU_GATEWAY_URL", kestrum::endpoints::gateway},
                   {"ORVENDEL_WEBSITE_URL", kestrum::endpoints::website}};
  for (const auto& a : addresses) {
    std::string builtin;
    {
      test_support::ScopedEnv none(a.variable, nullptr);
      builtin = a.get();
    }
    ASSERT_EQ(builtin.rfind("https://", 0), 0u) << a.variable;
    struct Case {
      const char* value;
      std::optional<std::string> used;  // none: the built-in address
    } cases[] = {{"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
                 {"https://gw.test", "https://gw.test"},
                 {"127.0.0.1:8080", std::nullopt},
                 {"gw.test/v1", std::nullopt},
                 {"ftp://gw.test", std::nullopt},
                 {"", std::nullopt}};
    for (const auto& c : cases) {
      test_support::ScopedEnv set(a.variable, c.value);
      EXPECT_EQ(a.get(), c.used.value_or(builtin)) << a.variable << "=" << c.value;
    }
  }
}

}  // namespace
