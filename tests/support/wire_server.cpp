/*
 * Listens on a loopback port and records the raw bytes of each connection from one background
 * thread, which serves connections one after another. The constructor starts that thread only once
 * the port is known, so url() works at once. The thread and requests() share the list under a
 * mutex, so a test can read it while the server runs.
 */
#include "support/wire_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace test_support {

struct WireServer::Impl {
  int listener = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<std::string> requests;

  static size_t content_length(const std::string& head) {
    std::string lower;
    for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of "\r\ncontent-length:"; stoul skips the space after it and stops at the
    // line's end.
    return std::stoul(lower.substr(at + 17));
  }

  void serve(int fd) {
    std::string raw;
    char buf[4096];
    size_t need = std::string::npos;
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      // The 50 ms limit lets a silent client's loop notice stop.
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      raw.append(buf, static_cast<size_t>(n));
      auto end = raw.find("\r\n\r\n");
      // Set once, when the head is complete: with end at 60 and a 5-byte body, need is 60 + 4 + 5
      // = 69.
      if (end != std::string::npos && need == std::string::npos) need = end + 4 + content_length(raw.substr(0, end));
      if (need != std::string::npos && raw.size() >= need) break;
    }
    {
      // Stored before the answer goes out, so a client that has its answer finds its request in
      // requests().
      std::lock_guard lock(mutex);
      requests.push_back(raw);
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, answer.data(), answer.size());
    ::close(fd);
  }

  void run() {
    while (!stop) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) serve(fd);
    }
  }
};

WireServer::WireServer() : impl_(std::make_unique<Impl>()) {
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // sin_port stays 0, so the kernel picks a free port and getsockname reads it back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (impl_->listener < 0 || ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(impl_->listener, 16) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("wire server: cannot listen");
  impl_->port = ntohs(addr.sin_port);
  impl_->thread = std::thread([this] { impl_->run(); });
}

WireServer::~WireServer() {
  // The thread must end before the listener closes, as run() still polls it.
  impl_->stop = true;
  if (impl_->thread.joinable()) impl_->thread.join();
  if (impl_->listener >= 0) ::close(impl_->listener);
}

std::string WireServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

std::vector<std::string> WireServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<std::string> WireServer::header_lines(const std::string& raw) {
  std::vector<std::string> lines;
  auto head_end = raw.find("\r\n\r\n");
  size_t at = raw.find("\r\n");
  // head_end is also where the last header line ends, so the loop stops there and leaves out the
  // body.
  while (at != std::string::npos && at < head_end) {
    size_t next = raw.find("\r\n", at + 2);
    lines.push_back(raw.substr(at + 2, next - at - 2));
    at = next;
  }
  return lines;
}

}  // namespace test_support
