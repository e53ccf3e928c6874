#include "tests/support/FakeInstallerDaemon.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "QuellmarkCore/privileged/PrivilegedStoreWire.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"

namespace quellmark::testing {

namespace {

using json = nlohmann::json;

constexpr std::size_t kDaemonLineLimit = 64 * 1024 * 1024;

constexpr InstallerMethod kInstallerMethods[] = {
    InstallerMethod::performBatch, InstallerMethod::performStoreUpdates,
    InstallerMethod::replaceComponent, InstallerMethod::removeComponent};

std::optional<InstallerMethod> installerMethodNamed(std::string_view name) {
    for (InstallerMethod method : kInstallerMethods) {
        if (installerMethodName(method) == name) {
            return method;
        }
    }
    return std::nullopt;
}

sockaddr_un daemonAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        throw std::invalid_argument("socket path too long: " + text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One line without its line feed; nothing when the peer closed first or the line is too long.
std::optional<std::string> readLine(int fd) {
    std::string line;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        line.append(buffer, static_cast<std::size_t>(n));
        if (const auto end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return line;
        }
        if (line.size() > kDaemonLineLimit) {
            return std::nullopt;
        }
    }
}

std::string componentReplyJson(const std::pair<std::string, std::optional<std::string>>& reply) {
    json object = {{"token", reply.first}};
    if (reply.second) {
        object["step"] = *reply.second;
    }
    return object.dump();
}

bool isReplacementRequest(std::string_view data) {
    const json object = json::parse(data, nullptr, false);
    if (!object.is_object()) {
        return false;
    }
    for (const char* key : {"packagePath", "version", "packageSHA256"}) {
        if (!object.contains(key) || !object[key].is_string()) {
            return false;
        }
    }
    return true;
}

std::string replyLine(const installer_daemon_frame::Reply& reply) {
    json object = json::object();
    if (reply.data) {
        object["data"] = *reply.data;
    }
    if (reply.error) {
        object["error"] = *reply.error;
    }
    return object.dump() + "\n";
}

}  // namespace

std::string_view installerMethodName(InstallerMethod method) {
    switch (method) {
        case InstallerMethod::performBatch:
            return "performBatch";
        case InstallerMethod::performStoreUpdates:
            return "performStoreUpdates";
        case InstallerMethod::replaceComponent:
            return "replaceComponent";
        case InstallerMethod::removeComponent:
            return "removeComponent";
    }
    return "";
}

namespace installer_daemon_frame {

std::string request(InstallerMethod method, std::string_view data) {
    return json{{"method", installerMethodName(method)}, {"data", data}}.dump() + "\n";
}

std::optional<Reply> reply(std::string_view line) {
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    const json object = json::parse(line, nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    Reply result;
    if (const auto data = object.find("data"); data != object.end() && data->is_string()) {
        result.data = data->get<std::string>();
    }
    if (const auto error = object.find("error"); error != object.end() && error->is_string()) {
        result.error = error->get<std::string>();
    }
    return result;
}

std::optional<std::string> ask(const std::filesystem::path& socketPath, InstallerMethod method,
                               std::string_view data) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    const sockaddr_un address = daemonAddress(socketPath);
    std::optional<std::string> line;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        sendAll(fd, request(method, data))) {
        line = readLine(fd);
    }
    ::close(fd);
    return line;
}

}  // namespace installer_daemon_frame

FakeInstallerDaemon::FakeInstallerDaemon(std::filesystem::path socketPath)
    : socketPath_(std::move(socketPath)) {
    const sockaddr_un address = daemonAddress(socketPath_);
    std::error_code ignored;
    std::filesystem::remove(socketPath_, ignored);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (listener_ < 0 || wake_ < 0 ||
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        const int error = errno;
        if (listener_ >= 0) {
            ::close(listener_);
        }
        if (wake_ >= 0) {
            ::close(wake_);
        }
        throw std::system_error(error, std::generic_category(),
                                "cannot listen at " + socketPath_.string());
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeInstallerDaemon::~FakeInstallerDaemon() {
    stop();
}

void FakeInstallerDaemon::stop() {
    {
        std::lock_guard guard(lock_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
        // Reads still waiting for a request end at once; held replies see `stopping_`.
        for (int fd : openConnections_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    changed_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    acceptThread_.join();
    // No thread is added once the accept loop has ended.
    for (auto& thread : connectionThreads_) {
        thread.join();
    }
    ::close(listener_);
    ::close(wake_);
    std::error_code ignored;
    std::filesystem::remove(socketPath_, ignored);
}

void FakeInstallerDaemon::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        std::lock_guard guard(lock_);
        if (stopping_) {
            ::close(connection);
            return;
        }
        openConnections_.insert(connection);
        connectionThreads_.emplace_back([this, connection] { serve(connection); });
    }
}

void FakeInstallerDaemon::serve(int connection) {
    const auto finish = [&] {
        std::lock_guard guard(lock_);
        openConnections_.erase(connection);
        ::close(connection);
    };
    const auto line = readLine(connection);
    if (!line) {
        finish();
        return;
    }
    const json object = json::parse(*line, nullptr, false);
    std::optional<InstallerMethod> method;
    if (object.is_object() && object.contains("method") && object["method"].is_string() &&
        object.contains("data") && object["data"].is_string()) {
        method = installerMethodNamed(object["method"].get<std::string>());
    }
    if (!method) {
        sendAll(connection, replyLine({.data = std::nullopt, .error = "unreadable request"}));
        finish();
        return;
    }
    const Request request{*method, object["data"].get<std::string>()};
    InstallerMisbehaviour misbehaviour;
    {
        std::lock_guard guard(lock_);
        requests_.push_back(request);
        misbehaviour = misbehaviourFor(request.method);
    }
    changed_.notify_all();

    if (misbehaviour == InstallerMisbehaviour::holdReply) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return released_ || stopping_; });
        if (stopping_) {
            guard.unlock();
            finish();
            return;
        }
    }
    if (misbehaviour == InstallerMisbehaviour::disconnectAfterRequest) {
        finish();
        return;
    }
    if (misbehaviour == InstallerMisbehaviour::malformedReply) {
        sendAll(connection, "{\"data\": \"{\\\"outcomes\\\"\n");
        finish();
        return;
    }
    std::optional<std::string> error;
    std::optional<std::string> data;
    {
        std::lock_guard guard(lock_);
        if (const auto text = errorTexts_.find(request.method); text != errorTexts_.end()) {
            error = text->second;
        } else if (const auto raw = replyData_.find(request.method); raw != replyData_.end()) {
            data = raw->second;
        }
    }
    if (!error && !data) {
        const auto computed = answer(request);
        if (computed) {
            data = computed;
        } else {
            error = request.method == InstallerMethod::performBatch ? "unreadable batch"
                                                                    : "unreadable store updates";
        }
    }
    sendAll(connection, replyLine({.data = data, .error = error}));
    finish();
}

std::optional<std::string> FakeInstallerDaemon::answer(const Request& request) const {
    std::lock_guard guard(lock_);
    switch (request.method) {
        case InstallerMethod::performBatch: {
            const auto entries = privileged_batch::decode(request.data);
            if (!entries) {
                return std::nullopt;
            }
            PrivilegedSwap::Outcomes outcomes;
            PrivilegedSwap::Texts diagnostics;
            for (const auto& entry : *entries) {
                const auto scripted = batchOutcomes_.find(entry.bundleID());
                const bool succeeded = entry.isWellFormed() &&
                                       (scripted == batchOutcomes_.end() || scripted->second.first);
                outcomes[entry.bundleID()] = succeeded;
                if (scripted != batchOutcomes_.end() && scripted->second.second) {
                    diagnostics[entry.bundleID()] = *scripted->second.second;
                }
            }
            if (protocolVersion_ == 0) {
                return json(outcomes).dump();
            }
            return PrivilegedSwap::BatchReply(outcomes, {}, diagnostics, protocolVersion_, {},
                                              scriptIdentity_, build_, capabilities_, std::nullopt,
                                              std::nullopt, {})
                .encode();
        }
        case InstallerMethod::performStoreUpdates: {
            const auto updates = privileged_store_batch::decode(request.data);
            if (!updates) {
                return std::nullopt;
            }
            std::map<std::string, std::string> outcomes;
            for (const auto& update : *updates) {
                const auto scripted = storeOutcomes_.find(update.bundleID);
                outcomes[update.bundleID] = !update.isWellFormed()             ? "refused"
                                            : scripted != storeOutcomes_.end() ? scripted->second
                                                                               : "updated";
            }
            return PrivilegedStoreWire::Reply(std::move(outcomes), {}).encode();
        }
        case InstallerMethod::replaceComponent:
            return isReplacementRequest(request.data)
                       ? componentReplyJson(componentReply_)
                       : componentReplyJson({"refused", std::nullopt});
        case InstallerMethod::removeComponent:
            return request.data.empty() ? componentReplyJson(removalReply_)
                                        : componentReplyJson({"refused", std::nullopt});
    }
    return std::nullopt;
}

InstallerMisbehaviour FakeInstallerDaemon::misbehaviourFor(InstallerMethod method) const {
    const auto scripted = methodMisbehaviour_.find(method);
    return scripted != methodMisbehaviour_.end() ? scripted->second : allMisbehaviour_;
}

FakeInstallerDaemon& FakeInstallerDaemon::protocolVersion(std::int64_t version) {
    std::lock_guard guard(lock_);
    protocolVersion_ = version;
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::scriptIdentity(std::string identity) {
    std::lock_guard guard(lock_);
    scriptIdentity_ = std::move(identity);
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::build(std::string build) {
    std::lock_guard guard(lock_);
    build_ = std::move(build);
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::capabilities(std::vector<std::string> capabilities) {
    std::lock_guard guard(lock_);
    capabilities_ = std::move(capabilities);
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::batchOutcome(const std::string& bundleID, bool succeeded,
                                                       std::optional<std::string> diagnostic) {
    std::lock_guard guard(lock_);
    batchOutcomes_[bundleID] = {succeeded, std::move(diagnostic)};
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::storeOutcome(const std::string& bundleID,
                                                       std::string token) {
    std::lock_guard guard(lock_);
    storeOutcomes_[bundleID] = std::move(token);
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::componentReply(std::string token,
                                                         std::optional<std::string> step) {
    std::lock_guard guard(lock_);
    componentReply_ = {std::move(token), std::move(step)};
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::removalReply(std::string token,
                                                       std::optional<std::string> step) {
    std::lock_guard guard(lock_);
    removalReply_ = {std::move(token), std::move(step)};
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::errorText(InstallerMethod method,
                                                    std::optional<std::string> text) {
    std::lock_guard guard(lock_);
    if (text) {
        errorTexts_[method] = std::move(*text);
    } else {
        errorTexts_.erase(method);
    }
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::replyData(InstallerMethod method,
                                                    std::optional<std::string> data) {
    std::lock_guard guard(lock_);
    if (data) {
        replyData_[method] = std::move(*data);
    } else {
        replyData_.erase(method);
    }
    return *this;
}

FakeInstallerDaemon& FakeInstallerDaemon::misbehave(InstallerMisbehaviour misbehaviour,
                                                    std::optional<InstallerMethod> method) {
    std::lock_guard guard(lock_);
    if (method) {
        methodMisbehaviour_[*method] = misbehaviour;
    } else {
        allMisbehaviour_ = misbehaviour;
        methodMisbehaviour_.clear();
    }
    if (misbehaviour == InstallerMisbehaviour::holdReply) {
        released_ = false;
    }
    return *this;
}

void FakeInstallerDaemon::release() {
    {
        std::lock_guard guard(lock_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<FakeInstallerDaemon::Request> FakeInstallerDaemon::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

bool FakeInstallerDaemon::waitForRequests(std::size_t count,
                                          std::chrono::milliseconds bound) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, bound, [&] { return requests_.size() >= count; });
}

}  // namespace quellmark::testing
