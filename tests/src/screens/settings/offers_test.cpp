/*
 * Builds the request for the gateway's model list, sends it to a test server and reads the answer
 * back as offers. The result is either a list of regions with their prices or a text saying what
 * went wrong. The last test sends to a server that is already gone.
 */
#include "screens/settings/offers.hpp"

#include <gtest/gtest.h>

#include "support/http_server.hpp"

namespace quillary::tovu {
namespace {

using test_support::HttpResponse;

TEST(Offers, ReadFromTheGatewaysAnswer) {
  struct Row {
    const char* what;
    HttpResponse answer;
    Offers expected;
  };
  // A multiplier that is missing or a string becomes 1, and a token count that is missing or a
  // float becomes 10000, but a negative count is kept. An id survives with its leading blank,
  // while "mars" is dropped.
  const Row rows[] = {
      {"europe only, default tokens", HttpResponse::json(200, R"({"data":[{"id":"europe","multiplier":1}]})"),
       std::vector<RegionOffer>{{"europe", 1, 10000}}},
      {"tokens per credit, unknown ids skipped, blank kept",
       HttpResponse::json(200, R"({"tokens_per_credit":-4,"data":[{"id":"mars"},{"id":" europe","multiplier":"2"},)"
                               R"({"id":"usa","multiplier":2.5}]})"),
       std::vector<RegionOffer>{{" europe", 1, -4}, {"usa", 2.5, -4}}},
      {"a float count counts as missing",
       HttpResponse::json(200, R"({"tokens_per_credit":10.0,"data":[{"id":"china"}]})"),
       std::vector<RegionOffer>{{"china", 1, 10000}}},
      {"no data", HttpResponse::json(200, R"({"data":{}})"), std::vector<RegionOffer>{}},
      {"not JSON at all", HttpResponse::text(200, "hello"), std::vector<RegionOffer>{}},
      {"refused with a message", HttpResponse::json(401, R"({"error":{"message":"bad key"}})"),
       std::string("tovu returned 401 Unauthorized: bad key")},
      {"refused without JSON", HttpResponse::text(503, "<html>"),
       std::string("tovu returned 503 Service Unavailable: ")},
  };
  for (const auto& r : rows) {
    // A new server for each row, so exactly one request is expected below.
    test_support::HttpServer server([&](const test_support::HttpRequest&) { return r.answer; });
    auto request = offers_request(server.url("/v1"), "k");
    EXPECT_EQ(read_offers(platform::net::send(request)), r.expected) << r.what;
    ASSERT_EQ(server.requests().size(), 1u);
    const auto sent = server.requests()[0];
    EXPECT_EQ(sent.path, "/v1/models");
    EXPECT_EQ(sent.header("Authorization"), "Bearer k");
    EXPECT_EQ(sent.header("X-Client-App"), "quillary");
    EXPECT_EQ(sent.header("X-Task"), "text");
  }
}

TEST(Offers, UnreachableGateway) {
  std::string url;
  {
    // The server ends with this block and only its address is kept, so nothing answers there any
    // more.
    test_support::HttpServer server([](const test_support::HttpRequest&) { return HttpResponse::json(200, "{}"); });
    url = server.url("/v1");
  }
  auto got = read_offers(platform::net::send(offers_request(url, "k")));
  ASSERT_TRUE(std::holds_alternative<std::string>(got));
  // Only the start is compared, as the rest is the network error's own wording.
  EXPECT_EQ(std::get<std::string>(got).rfind("tovu is unreachable: ", 0), 0u) << std::get<std::string>(got);
  EXPECT_EQ(offers_request(url, "").headers.size(), 2u) << "no key, no Authorization";
  EXPECT_EQ(offers_request(url, "k").timeout, std::chrono::seconds(15));
}

}  // namespace
}  // namespace quillary::tovu
