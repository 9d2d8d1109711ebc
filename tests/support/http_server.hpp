// A real HTTP(S) server on 127.0.0.1 for tests: libsoup's SoupServer on a random
// port, run on its own thread and main context, started by the constructor and
// stopped by stop() or the destructor.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string path;
  std::string query;   // raw, without "?"; empty when none
  HeaderList headers;  // in the order received
  std::string body;

  // The first header of that name (case-insensitive).
  std::optional<std::string> header(const std::string& name) const;
};

struct HttpResponse {
  enum class Action {
    answer,  // send status, headers and body (after `delay`)
    hang,    // never answer; the connection stays open until the server stops
    close,   // drop the connection without an answer
  };

  int status = 200;
  HeaderList headers;
  std::string body;
  std::string content_type = "text/plain";  // empty: no Content-Type header
  std::chrono::milliseconds delay{0};
  Action action = Action::answer;

  static HttpResponse text(int status, std::string body);
  static HttpResponse json(int status, std::string body);
  static HttpResponse redirect(int status, std::string location);
  static HttpResponse hang();
  static HttpResponse close();
};

// Runs on the server's thread; must not block (use `delay` for a slow answer).
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpServerOptions {
  // Serve HTTPS with a certificate for 127.0.0.1 signed by a test CA made at
  // start; the CA's PEM file is ca_file().
  bool https = false;
  // With https: the one DNS name the certificate is for, in place of
  // 127.0.0.1 and localhost (a certificate that does not match the address).
  std::string certificate_name;
};

class HttpServer {
 public:
  explicit HttpServer(HttpHandler handler, HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // "http://127.0.0.1:{port}{path}" (https with the option).
  std::string url(const std::string& path = "/") const;
  int port() const;
  // The test CA's PEM file (HTTPS only; empty otherwise).
  const std::filesystem::path& ca_file() const;
  // Every request received so far, in order.
  std::vector<HttpRequest> requests() const;
  // Stops serving and closes every connection; hung answers end.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// An unused local port nothing listens on (for "connection refused").
int closed_port();

// A self-signed CA and a leaf certificate signed by it, in PEM: for 127.0.0.1
// and localhost, or for `name` alone when given.
struct TestCertificates {
  std::string ca_pem;
  std::string cert_pem;
  std::string key_pem;
};
TestCertificates make_test_certificates(const std::string& name = "");

}  // namespace test_support
