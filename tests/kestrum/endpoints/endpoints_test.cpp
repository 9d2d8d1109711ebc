/*
 * Checks which addresses may replace the built-in gateway and website addresses through
 * environment variables. One table feeds the acceptance rule directly. The other tests set a
 * variable through ScopedEnv and read the address back through gateway() or website(), which must
 * look at the variable on each call and not keep an earlier answer.
 */
#include "kestrum/endpoints.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace kestrum::endpoints {
namespace {

TEST(Endpoints, OverridesAreHttpsOrLoopbackHttp) {
  struct Case {
    const char* address;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"https://gw.example.org", true},
      {"HTTPS://gw.example.org/", true},
      {"http://127.0.0.1:8080", true},
      {"http://127.1.2.3", true},
      {"http://localhost:9000/v1", true},
      {"http://[::1]:9000", true},
      {"http://gw.example.org", false},
      {"http://10.0.0.5:8080", false},
      {"http://127.0.0.1.evil.org", false},
      {"http://127.0.0.1@evil.org/", false},
      {"http://127.0.0.1:80@evil.org", false},
      {"http://[::2]", false},
      {"ftp://127.0.0.1", false},
      {"https://", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptable_override(c.address), c.taken) << c.address;
}

TEST(Endpoints, AnOverrideInClearToAnotherHostFallsBack) {
  test_support::ScopedEnv gw("TOVU_GATEWAY_URL", "http://gw.example.org");
  const std::string fallback = gateway();
  EXPECT_EQ(fallback.rfind("https://", 0), 0u) << fallback;
  // Set while the first override is still in scope, so the later value must win; its trailing
  // slash is dropped.
  test_support::ScopedEnv local("TOVU_GATEWAY_URL", "http://127.0.0.1:5000/");
  EXPECT_EQ(gateway(), "http://127.0.0.1:5000");
}

// An override without an http:// or https:// scheme would have the HTTP client
// guess one; it is ignored and the built-in address stays.
TEST(Endpoints, OverridesNeedAWebScheme) {
  struct Address {
    const char* variable;
    std::function<std::string()> get;
  } addresses[] = {{"TOVU_GATEWAY_URL", gateway}, {"ORVENDEL_WEBSITE_URL", website}};
  for (const auto& a : addresses) {
    std::string builtin;
    {
      // The built-in address is read with no override in place, so the cases compare with whatever
      // it is and need no copy of it here.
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
}  // namespace kestrum::endpoints
