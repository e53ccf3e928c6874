#pragma once
// A download transport wired to a loopback HTTPS server: "https://example.com/..." and
// "https://mirror.example.com/..." reach the test server, trusted through the test CA; every
// finished request is recorded as the connection log saw it.

#include "QuellmarkCore/downloads/DownloadTransport.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace quellmark::testing {

struct LoggedDownload {
    std::string originalUrl;
    std::size_t transactions = 0;
    ConnectionRoute route = ConnectionRoute::check();
    std::optional<std::string> app;
};

class DownloadConnectionLog final : public ConnectionLog {
  public:
    void note(const TransferMetrics& metrics, const ConnectionRoute& route,
              const std::optional<std::string>& app) noexcept override {
        std::lock_guard lock(mutex_);
        entries_.push_back({metrics.originalUrl.string(), metrics.transactions.size(), route, app});
    }
    std::vector<LoggedDownload> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<LoggedDownload> entries_;
};

/// A one-shot latch a test waits on, with a generous bound only so that a broken test ends.
class DownloadLatch {
  public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool wait() {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, std::chrono::minutes(1), [&] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

struct DownloadLoopback : ::testing::Test {
    TestHttpServer server{TestCertificateAuthority::shared()};
    TempDir dir;
    std::shared_ptr<DownloadConnectionLog> connections = std::make_shared<DownloadConnectionLog>();
    std::shared_ptr<HTTPSession> session = makeDownloadSession();
    std::shared_ptr<SessionDownloadTransport> transport =
        std::make_shared<SessionDownloadTransport>(session, connections, "com.example.Editor");

    std::shared_ptr<HTTPSession> makeDownloadSession() {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        configuration.connectTo = {connectToFor("example.com", server),
                                   connectToFor("mirror.example.com", server)};
        return std::make_shared<HTTPSession>(configuration);
    }

    static HTTPRequest downloadRequest(std::string_view address) {
        HTTPRequest request;
        request.url = *Url::parse(address);
        request.timeout = std::chrono::seconds(120);
        return request;
    }

    static std::string fileText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    /// Bytes that show where they were cut: "0123456789" repeated.
    static std::string patterned(std::size_t size) {
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            text[i] = static_cast<char>('0' + i % 10);
        }
        return text;
    }
};

}  // namespace quellmark::testing
