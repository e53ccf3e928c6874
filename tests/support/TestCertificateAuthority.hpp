#pragma once
// A certificate authority made at test time, for HTTPS tests with real host names.
//
// One CA key and certificate exist per test process (EC P-256, made on first use); every
// TestCertificateAuthority issues its own server certificate, signed by that CA, for its DNS names
// and 127.0.0.1. Files are PEM, in a temporary folder that lives as long as the object.
// A client under test gets `caFile()` as its trust anchor and `connectToFor(host, server)` as a
// libcurl CURLOPT_CONNECT_TO entry, so "https://api.github.com/..." reaches the loopback server.
//
// Threads: construction and `shared()` are safe from any thread; the object is immutable.

#include "tests/support/TempDir.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::testing {

class TestHttpServer;

class TestCertificateAuthority {
  public:
    /// "localhost", "example.com", "*.example.com", "github.com", "api.github.com".
    static std::vector<std::string> defaultHosts();
    /// A process-wide instance issued for `defaultHosts()`.
    static const TestCertificateAuthority& shared();

    explicit TestCertificateAuthority(std::vector<std::string> dnsNames = defaultHosts());
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    /// The CA certificate (the same file content for every instance in the process).
    const std::filesystem::path& caFile() const noexcept { return caFile_; }
    /// The server certificate and its private key.
    const std::filesystem::path& certFile() const noexcept { return certFile_; }
    const std::filesystem::path& keyFile() const noexcept { return keyFile_; }
    const std::vector<std::string>& dnsNames() const noexcept { return dnsNames_; }

  private:
    TempDir dir_;
    std::vector<std::string> dnsNames_;
    std::filesystem::path caFile_;
    std::filesystem::path certFile_;
    std::filesystem::path keyFile_;
};

/// "host:hostPort:127.0.0.1:PORT" for libcurl's CURLOPT_CONNECT_TO.
std::string connectToFor(std::string_view host, const TestHttpServer& server, int hostPort = 443);

}  // namespace quellmark::testing
