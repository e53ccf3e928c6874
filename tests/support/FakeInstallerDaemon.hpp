#pragma once
// A stand-in for the privileged installer daemon: a Unix-domain socket at the configured path
// (`PrivilegedHelperConfiguration::socketPath`) that answers the installer's four methods with
// the real wire records, and that can be told to misbehave the ways a client must survive.
//
// The framing, one request and one reply per connection:
//   request  one line: the JSON object {"method": M, "data": D} and a line feed. M is
//            "performBatch", "performStoreUpdates", "replaceComponent" or "removeComponent";
//            D is the method's data argument as text: the JSON array of a batch (an empty array
//            is the probe) or of store updates, the JSON object of a replacement, "" for a
//            removal.
//   reply    one line: {"data": D} (the JSON document of the answer) or {"error": T} (the
//            installer's error text), and a line feed; then the daemon closes the connection.
// A request line that is not such an object is answered {"error": "unreadable request"}.
//
// Answers, unless scripted otherwise:
//   performBatch         a `PrivilegedSwap::BatchReply`: for the probe, no outcomes, the protocol
//                        version, script identity, build and capabilities set here; for a batch,
//                        every entry's outcome (true unless `batchOutcome` says otherwise; an
//                        entry that is not well formed fails), with the same identity fields.
//                        Protocol 0 answers the older bare map of Booleans. A body that
//                        `privileged_batch::decode` refuses gets the error "unreadable batch".
//   performStoreUpdates  a `PrivilegedStoreWire::Reply`: "updated" for each update unless
//                        `storeOutcome` says otherwise, "refused" for one not well formed; an
//                        unreadable body gets the error "unreadable store updates".
//   replaceComponent     {"token": "installing"} (or `componentReply`) for an object with the
//                        three string keys packagePath, version and packageSHA256, else
//                        {"token": "refused"}.
//   removeComponent      {"token": "removed"} (or `removalReply`) for empty data, else
//                        {"token": "refused"}.
//
//   FakeInstallerDaemon daemon(dir / "installer.sock");
//   daemon.scriptIdentity("abc").batchOutcome("com.example.Editor", false, "verify-copy");
//   daemon.misbehave(InstallerMisbehaviour::holdReply);   // past the client's time limit
//   ... daemon.waitForRequests(1); ... daemon.release();
//
// Threads: configure from the test thread. One listening thread, and one thread per connection,
// all ended by `stop()` (and the destructor), which also releases held replies and ends reads
// still waiting for a request.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quellmark::testing {

enum class InstallerMethod { performBatch, performStoreUpdates, replaceComponent, removeComponent };

/// The method's name on the wire ("performBatch").
std::string_view installerMethodName(InstallerMethod method);

/// Ways the stand-in fails a request, each after reading it whole.
enum class InstallerMisbehaviour {
    none,
    holdReply,              // the reply waits for `release()` (or `stop()`): past any time limit
    malformedReply,         // the reply line is not JSON
    disconnectAfterRequest  // the connection closes without a reply
};

namespace installer_daemon_frame {

/// The request line of the framing above, line feed included.
std::string request(InstallerMethod method, std::string_view data);

struct Reply {
    std::optional<std::string> data;
    std::optional<std::string> error;
};
/// A reply line (with or without its line feed); nothing when it is not a reply object.
std::optional<Reply> reply(std::string_view line);

/// A test client: connects to `socketPath`, sends one request and reads the reply line; nothing
/// when the connection closed without one or could not be made.
std::optional<std::string> ask(const std::filesystem::path& socketPath, InstallerMethod method,
                               std::string_view data);

}  // namespace installer_daemon_frame

class FakeInstallerDaemon {
  public:
    struct Request {
        InstallerMethod method;
        std::string data;
        friend bool operator==(const Request&, const Request&) = default;
    };

    /// Listens at `socketPath` (a stale socket there is replaced) when the constructor returns.
    explicit FakeInstallerDaemon(std::filesystem::path socketPath);
    FakeInstallerDaemon(const FakeInstallerDaemon&) = delete;
    FakeInstallerDaemon& operator=(const FakeInstallerDaemon&) = delete;
    ~FakeInstallerDaemon();

    const std::filesystem::path& socketPath() const noexcept { return socketPath_; }

    // Who the installer says it is (defaults: protocol 2, identity "stand-in", build "1",
    // capabilities storeUpdate, replaceComponent and removeComponent).
    FakeInstallerDaemon& protocolVersion(std::int64_t version);
    FakeInstallerDaemon& scriptIdentity(std::string identity);
    FakeInstallerDaemon& build(std::string build);
    FakeInstallerDaemon& capabilities(std::vector<std::string> capabilities);

    // What it answers.
    FakeInstallerDaemon& batchOutcome(const std::string& bundleID, bool succeeded,
                                      std::optional<std::string> diagnostic = std::nullopt);
    /// `token` is the raw outcome text ("not-signed-in"); unknown texts are dropped by the reply.
    FakeInstallerDaemon& storeOutcome(const std::string& bundleID, std::string token);
    FakeInstallerDaemon& componentReply(std::string token,
                                        std::optional<std::string> step = std::nullopt);
    FakeInstallerDaemon& removalReply(std::string token,
                                      std::optional<std::string> step = std::nullopt);
    /// Every request of `method` is answered with this error text (nothing: answered again).
    FakeInstallerDaemon& errorText(InstallerMethod method, std::optional<std::string> text);
    /// Every request of `method` is answered with these bytes as its data, as they are.
    FakeInstallerDaemon& replyData(InstallerMethod method, std::optional<std::string> data);

    /// How the following requests fail (of `method` only, or of every method).
    FakeInstallerDaemon& misbehave(InstallerMisbehaviour misbehaviour,
                                   std::optional<InstallerMethod> method = std::nullopt);
    /// Lets held replies go, now and from now on until `misbehave(holdReply)` again.
    void release();

    /// Every request read so far, in order of arrival.
    std::vector<Request> requests() const;
    /// Blocks until `count` requests have been read; false only after `bound`.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds bound = std::chrono::minutes(1)) const;

    /// Stops listening, ends every connection and joins every thread; idempotent.
    void stop();

  private:
    void acceptLoop();
    void serve(int connection);
    std::optional<std::string> answer(const Request& request) const;
    InstallerMisbehaviour misbehaviourFor(InstallerMethod method) const;

    std::filesystem::path socketPath_;
    int listener_ = -1;
    int wake_ = -1;  // an eventfd that ends the accept loop
    std::thread acceptThread_;

    mutable std::mutex lock_;  // everything below
    mutable std::condition_variable changed_;
    std::vector<std::thread> connectionThreads_;
    std::set<int> openConnections_;
    bool stopping_ = false;
    bool released_ = false;
    std::vector<Request> requests_;
    std::int64_t protocolVersion_ = 2;
    std::string scriptIdentity_ = "stand-in";
    std::string build_ = "1";
    std::vector<std::string> capabilities_ = {"storeUpdate", "replaceComponent", "removeComponent"};
    std::map<std::string, std::pair<bool, std::optional<std::string>>> batchOutcomes_;
    std::map<std::string, std::string> storeOutcomes_;
    std::pair<std::string, std::optional<std::string>> componentReply_ = {"installing", {}};
    std::pair<std::string, std::optional<std::string>> removalReply_ = {"removed", {}};
    std::map<InstallerMethod, std::string> errorTexts_;
    std::map<InstallerMethod, std::string> replyData_;
    InstallerMisbehaviour allMisbehaviour_ = InstallerMisbehaviour::none;
    std::map<InstallerMethod, InstallerMisbehaviour> methodMisbehaviour_;
};

}  // namespace quellmark::testing
