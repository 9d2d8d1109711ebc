/*
 * Answers a test's HTTP requests from a SoupServer on a thread of its own, and makes the
 * certificates for the HTTPS case. The constructor starts the thread and waits on a promise until
 * run() has bound a port or reported a problem. From then on libsoup calls on_request on that
 * thread, which records the request, asks the handler for a response and sends, delays, withholds
 * or drops it. Both threads touch the request list while serving, so a mutex guards it. stop()
 * ends the loop and joins the thread, which takes the server down itself.
 */
#include "support/http_server.hpp"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// --- test certificates -------------------------------------------------------

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Deleter {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioDeleter {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Cert = std::unique_ptr<X509, X509Deleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The context tells OpenSSL which certificates to read keys from, which the "hash" and "keyid"
// values need. The subject's public key must therefore be set before this is called.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed: it names itself as issuer and signs with its
// own key. alt_names is used for a leaf only and must then hold a value OpenSSL can parse, such as
// "DNS:localhost".
Cert make_cert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuer_key, bool ca,
               const std::string& alt_names = "") {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (ca) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_ext(cert.get(), signer, NID_subject_alt_name, alt_names.c_str());
    // Copies the key identifier out of the issuer, so the CA must already carry its subject key
    // identifier; with "always" the extension fails when there is none.
    add_ext(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

std::string pem_of(X509* cert) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string pem_of(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(n));
}

}  // namespace

TestCertificates make_test_certificates(const std::string& name) {
  Pkey ca_key(EVP_EC_gen("P-256"));
  Pkey leaf_key(EVP_EC_gen("P-256"));
  check(ca_key && leaf_key, "key");
  Cert ca = make_cert(ca_key.get(), "Quillary Test CA", 1, nullptr, nullptr, true);
  const std::string cn = name.empty() ? "127.0.0.1" : name;
  const std::string alt = name.empty() ? "IP:127.0.0.1,DNS:localhost" : "DNS:" + name;
  Cert leaf = make_cert(leaf_key.get(), cn.c_str(), 2, ca.get(), ca_key.get(), false, alt);
  return {pem_of(ca.get()), pem_of(leaf.get()), pem_of(leaf_key.get())};
}

std::optional<std::string> HttpRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

HttpResponse HttpResponse::text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

HttpResponse HttpResponse::json(int status, std::string body) {
  HttpResponse r = text(status, std::move(body));
  r.content_type = "application/json";
  return r;
}

HttpResponse HttpResponse::redirect(int status, std::string location) {
  HttpResponse r;
  r.status = status;
  r.content_type.clear();
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// on_request looks at the action before it fills in an answer, so the status, headers and body of
// this response are not sent.
HttpResponse HttpResponse::hang() {
  HttpResponse r;
  r.action = Action::hang;
  return r;
}

HttpResponse HttpResponse::close() {
  HttpResponse r;
  r.action = Action::close;
  return r;
}

// What the two threads share. The server thread sets port and writes the CA file before it fulfils
// the promise, so the constructor's thread can read them without the lock.
struct HttpServer::Impl {
  HttpHandler handler;
  HttpServerOptions options;
  std::filesystem::path cert_dir;
  std::filesystem::path ca_file;
  int port = 0;

  struct ContextUnref {
    void operator()(GMainContext* c) const { g_main_context_unref(c); }
  };
  struct LoopUnref {
    void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
  };
  struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
  };
  std::unique_ptr<GMainContext, ContextUnref> context;
  std::unique_ptr<GMainLoop, LoopUnref> loop;
  std::unique_ptr<SoupServer, ObjectUnref> server;
  std::thread thread;
  bool stopped = false;

  mutable std::mutex mutex;
  std::vector<HttpRequest> requests;

  // Bodies are copied (SOUP_MEMORY_COPY) because the response is freed before libsoup has written
  // it out. A content_type replaces a Content-Type given in headers; with an empty one the body is
  // appended directly and the headers stay as given.
  static void fill(SoupServerMessage* msg, const HttpResponse& r) {
    soup_server_message_set_status(msg, static_cast<guint>(r.status), nullptr);
    SoupMessageHeaders* out = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : r.headers) soup_message_headers_append(out, k.c_str(), v.c_str());
    if (!r.content_type.empty()) {
      soup_server_message_set_response(msg, r.content_type.c_str(), SOUP_MEMORY_COPY, r.body.data(), r.body.size());
    } else if (!r.body.empty()) {
      soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY, r.body.data(),
                               r.body.size());
    }
  }

  struct Delayed {
    std::unique_ptr<SoupServerMessage, ObjectUnref> msg;
    HttpResponse response;
  };

  static gboolean on_delay(gpointer data) {
    auto* d = static_cast<Delayed*>(data);
    fill(d->msg.get(), d->response);
    soup_server_message_unpause(d->msg.get());
    return G_SOURCE_REMOVE;
  }

  static void free_delayed(gpointer data) { delete static_cast<Delayed*>(data); }

  // Runs on the server thread for every path, since the handler is registered without one. No
  // exception may pass through libsoup's C frames, so each ends here as a 500, with its message as
  // the body when it is a std::exception.
  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer user) {
    auto* self = static_cast<Impl*>(user);
    try {
      HttpRequest req;
      req.method = soup_server_message_get_method(msg);
      req.path = path ? path : "";
      GUri* uri = soup_server_message_get_uri(msg);
      if (const char* q = g_uri_get_query(uri)) req.query = q;
      SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
      soup_message_headers_foreach(
          in,
          [](const char* name, const char* value, gpointer list) {
            static_cast<HeaderList*>(list)->emplace_back(name, value);
          },
          &req.headers);
      SoupMessageBody* body = soup_server_message_get_request_body(msg);
      if (body) {
        g_autoptr(GBytes) bytes = soup_message_body_flatten(body);
        gsize n = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
        req.body.assign(data ? data : "", n);
      }
      {
        // Recorded before the handler runs, so requests() also shows those that hang, are dropped
        // or make the handler throw. The lock is released before the handler is called, which may
        // then use requests() itself.
        std::lock_guard lock(self->mutex);
        self->requests.push_back(req);
      }
      HttpResponse r = self->handler ? self->handler(req) : HttpResponse::text(404, "");
      switch (r.action) {
        // Paused and not resumed: libsoup would otherwise send an answer once this callback
        // returns.
        case HttpResponse::Action::hang: soup_server_message_pause(msg); return;
        case HttpResponse::Action::close: {
          g_autoptr(GIOStream) stream = soup_server_message_steal_connection(msg);
          if (stream) g_io_stream_close(stream, nullptr, nullptr);
          return;
        }
        case HttpResponse::Action::answer: break;
      }
      if (r.delay.count() > 0) {
        // With a delay of 250 ms the message is paused and this callback returns, so other
        // requests are served meanwhile; on_delay fills and resumes it 250 ms later.
        soup_server_message_pause(msg);
        auto* d = new Delayed{{static_cast<SoupServerMessage*>(g_object_ref(msg)), {}}, std::move(r)};
        g_autoptr(GSource) src = g_timeout_source_new(static_cast<guint>(d->response.delay.count()));
        g_source_set_callback(src, on_delay, d, free_delayed);
        // Attached to the server's own context; g_timeout_add would use the global default one,
        // which this thread does not run.
        g_source_attach(src, self->context.get());
        return;
      }
      fill(msg, r);
    } catch (const std::exception& e) {
      soup_server_message_set_status(msg, 500, nullptr);
      soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, e.what(), std::strlen(e.what()));
    } catch (...) {
      soup_server_message_set_status(msg, 500, nullptr);
    }
  }

  void run(std::promise<std::string> ready) {
    // libsoup attaches its sources to the thread's default context, so this must be pushed before
    // the server is made.
    g_main_context_push_thread_default(context.get());
    std::string problem;
    g_autoptr(GTlsCertificate) cert = nullptr;
    if (options.https) {
      try {
        TestCertificates certs = make_test_certificates(options.certificate_name);
        std::string pem = certs.cert_pem + certs.key_pem;
        g_autoptr(GError) err = nullptr;
        cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &err);
        if (!cert) {
          problem = std::string("TLS certificate: ") + (err ? err->message : "?");
        } else {
          std::ofstream(ca_file) << certs.ca_pem;
        }
      } catch (const std::exception& e) {
        problem = e.what();
      }
    }
    if (problem.empty()) {
      server.reset(cert ? soup_server_new("tls-certificate", cert, nullptr) : soup_server_new(nullptr, nullptr));
      soup_server_add_handler(server.get(), nullptr, on_request, this, nullptr);
      g_autoptr(GError) err = nullptr;
      auto flags = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                        (cert ? SOUP_SERVER_LISTEN_HTTPS : 0));
      if (!soup_server_listen_local(server.get(), 0, flags, &err)) {
        problem = std::string("listen: ") + (err ? err->message : "?");
      } else {
        GSList* uris = soup_server_get_uris(server.get());
        if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      }
    }
    // Releases the constructor, on failure too, or it would wait forever. Everything it reads must
    // be set by now.
    ready.set_value(problem);
    if (problem.empty()) g_main_loop_run(loop.get());
    if (server) {
      soup_server_disconnect(server.get());
      server.reset();
    }
    // Let the connections finish closing before the context goes.
    while (g_main_context_iteration(context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(context.get());
  }
};

HttpServer::HttpServer(HttpHandler handler, HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->options = options;
  if (options.https) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quillary-tls-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    impl_->cert_dir = tmpl;
    impl_->ca_file = impl_->cert_dir / "ca.pem";
  }
  impl_->context.reset(g_main_context_new());
  impl_->loop.reset(g_main_loop_new(impl_->context.get(), FALSE));
  std::promise<std::string> ready;
  auto started = ready.get_future();
  impl_->thread = std::thread([this, p = std::move(ready)]() mutable { impl_->run(std::move(p)); });
  std::string problem = started.get();
  if (!problem.empty()) {
    // The thread must be joined before the exception destroys it, since destroying a joinable
    // std::thread ends the program.
    stop();
    throw std::runtime_error("test HTTP server: " + problem);
  }
}

HttpServer::~HttpServer() {
  stop();
  if (!impl_->cert_dir.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(impl_->cert_dir, ec);
  }
}

// A second call returns at once, so the destructor may follow an explicit stop(). The quit goes
// through the context because the loop belongs to the server thread; the join then waits until
// run() has disconnected the server.
void HttpServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  g_main_context_invoke(
      impl_->context.get(),
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop.get());
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string HttpServer::url(const std::string& path) const {
  return std::string(impl_->options.https ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port) + path;
}

int HttpServer::port() const { return impl_->port; }

const std::filesystem::path& HttpServer::ca_file() const { return impl_->ca_file; }

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

// Port 0 asks the kernel for a free port and getsockname tells which it was. The result is port 1
// when a socket cannot be made or bound.
int closed_port() {
  // Bind a port, read its number and close it: nothing listens there afterwards.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

}  // namespace test_support
