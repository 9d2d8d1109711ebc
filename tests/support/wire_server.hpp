// A bare HTTP/1.1 server on 127.0.0.1 that keeps each request exactly as it
// arrived on the wire (header order included, which SoupServer does not keep)
// and answers every request with 200 and an empty body.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace test_support {

class WireServer {
 public:
  WireServer();
  ~WireServer();
  WireServer(const WireServer&) = delete;
  WireServer& operator=(const WireServer&) = delete;

  std::string url(const std::string& path = "/") const;
  // The raw requests: request line, headers and body bytes.
  std::vector<std::string> requests() const;
  // The header lines ("Name: value") of a raw request, in order.
  static std::vector<std::string> header_lines(const std::string& raw);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace test_support
