#pragma once
// A caching client wired to a loopback HTTPS server: "https://example.com/..." and
// "https://api.github.com/..." both reach the test server, trusted through the test CA.

#include "QuellmarkCore/networking/ConnectionLog.hpp"
#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>

namespace quellmark::testing {

/// Counts what the clients report to the connection log.
class RecordingConnectionLog final : public ConnectionLog {
  public:
    void note(const TransferMetrics& metrics, const ConnectionRoute&,
              const std::optional<std::string>& app) noexcept override {
        std::lock_guard lock(mutex_);
        for (const auto& transaction : metrics.transactions) {
            ++transactions;
            if (transaction.reusedConnection)
                ++reused;
        }
        lastApp = app;
    }
    int transactions = 0;
    int reused = 0;
    std::optional<std::string> lastApp;

  private:
    std::mutex mutex_;
};

struct LoopbackFixture : ::testing::Test {
    TestHttpServer server{TestCertificateAuthority::shared()};
    TempDir dir;
    std::shared_ptr<HTTPSession> session = makeSession();
    std::shared_ptr<RecordingConnectionLog> connections =
        std::make_shared<RecordingConnectionLog>();
    std::optional<std::string> token;  // what the token function answers
    std::shared_ptr<GitHubAPIAllowance> allowance =
        std::make_shared<GitHubAPIAllowance>(Clock::system());
    std::shared_ptr<Clock> clock;  // of the pause before a repeat; null: the system clock
    std::shared_ptr<CachingHTTPClient> client = makeClient();

    std::shared_ptr<HTTPSession> makeSession(std::vector<std::string> extraConnectTo = {}) {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        configuration.connectTo = std::move(extraConnectTo);
        configuration.connectTo.push_back(connectToFor("example.com", server));
        configuration.connectTo.push_back(connectToFor("api.github.com", server));
        return std::make_shared<HTTPSession>(configuration);
    }

    std::shared_ptr<CachingHTTPClient> makeClient(std::shared_ptr<HTTPSession> using_ = nullptr) {
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = using_ ? using_ : session;
        options.gitHubToken = [this] { return token; };
        options.gitHubAllowance = allowance;
        options.connections = connections;
        options.clock = clock;
        return std::make_shared<CachingHTTPClient>(options);
    }

    static Url url(std::string_view text) { return *Url::parse(text); }
    static std::string text(const std::optional<Bytes>& bytes) {
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }

    std::filesystem::path bodyFile(std::string_view address) {
        return dir / ("HTTPCache/" + CachingHTTPClient::cacheKey(url(address)) + ".body");
    }
    std::filesystem::path tagFile(std::string_view address) {
        return dir / ("HTTPCache/" + CachingHTTPClient::cacheKey(url(address)) + ".etag");
    }

    /// Stores a body (and tag) as if the server had confirmed it `age` ago.
    void storeAnswer(std::string_view address, std::string_view body, std::chrono::seconds age,
                     std::optional<std::string> tag = std::nullopt) {
        auto file = bodyFile(address);
        std::filesystem::create_directories(file.parent_path());
        { std::ofstream(file, std::ios::binary) << body; }
        if (tag)
            std::ofstream(tagFile(address), std::ios::binary) << *tag;
        setAge(file, age);
    }

    static void setAge(const std::filesystem::path& file, std::chrono::seconds age) {
        const auto when = std::chrono::system_clock::now() - age;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }

    static std::chrono::seconds ageOf(const std::filesystem::path& file) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0)
            return std::chrono::seconds(-1'000'000);
        const auto now = std::chrono::system_clock::now();
        return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()) -
               std::chrono::seconds(info.st_mtim.tv_sec);
    }

    static std::string readText(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace quellmark::testing
