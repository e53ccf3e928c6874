#include "tests/support/TestHttpServer.hpp"

#include "tests/support/TestCertificateAuthority.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quellmark::testing {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> parseNumber(std::string_view text) {
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

struct ByteRange {
    std::size_t first;
    std::size_t last;  // inclusive
};

enum class RangeOutcome { ignore, satisfiable, unsatisfiable };

// One range only ("bytes=a-b", "bytes=a-", "bytes=-n"); several ranges or a malformed header are
// ignored and the whole body is sent, as a server may.
RangeOutcome parseRange(std::string_view header, std::size_t size, ByteRange& out) {
    constexpr std::string_view prefix = "bytes=";
    if (header.substr(0, prefix.size()) != prefix) {
        return RangeOutcome::ignore;
    }
    auto spec = header.substr(prefix.size());
    if (spec.find(',') != std::string_view::npos) {
        return RangeOutcome::ignore;
    }
    auto dash = spec.find('-');
    if (dash == std::string_view::npos) {
        return RangeOutcome::ignore;
    }
    auto firstText = spec.substr(0, dash);
    auto lastText = spec.substr(dash + 1);
    if (firstText.empty()) {
        auto suffix = parseNumber(lastText);
        if (!suffix) {
            return RangeOutcome::ignore;
        }
        if (*suffix == 0 || size == 0) {
            return RangeOutcome::unsatisfiable;
        }
        out = {size - std::min(*suffix, size), size - 1};
        return RangeOutcome::satisfiable;
    }
    auto first = parseNumber(firstText);
    if (!first) {
        return RangeOutcome::ignore;
    }
    std::optional<std::size_t> last;
    if (!lastText.empty()) {
        last = parseNumber(lastText);
        if (!last || *last < *first) {
            return RangeOutcome::ignore;
        }
    }
    if (*first >= size) {
        return RangeOutcome::unsatisfiable;
    }
    out = {*first, std::min(last.value_or(size - 1), size - 1)};
    return RangeOutcome::satisfiable;
}

// Filled by the pre-routing hook and taken by the handler on the same worker thread: the hook
// sees the request before the library touches it, the handler sees the body.
thread_local std::optional<RecordedRequest> pendingRequest;

constexpr int kUnexpectedStatus = 599;

// `decodedBytes` zero bytes, gzip-compressed; deflated a block at a time so that the decoded bytes
// are never all in memory.
std::string gzippedZeros(std::size_t decodedBytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        throw std::runtime_error("zlib could not start a gzip stream");
    }
    const std::string zeros(1024 * 1024, '\0');
    std::string out;
    char buffer[64 * 1024];
    std::size_t left = decodedBytes;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const std::size_t piece = std::min(left, zeros.size());
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    return findHeader(headers, name);
}

std::string RecordedRequest::line() const {
    return method + " " + path + (query.empty() ? "" : "?" + query);
}

void HttpReply::setHeader(std::string name, std::string value) {
    std::erase_if(headers, [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
    headers.emplace_back(std::move(name), std::move(value));
}

// ---------------------------------------------------------------------------------------------

struct TestHttpServer::Route::State {
    enum class Expectation { none, atLeastOnce, exactly };

    struct Script {
        HttpReply reply;
        std::chrono::milliseconds delay{0};
        bool ranges = false;
        std::function<void(const RecordedRequest&, HttpReply&)> handler;
        std::size_t slowChunkBytes = 0;
        std::chrono::milliseconds slowInterval{0};
        bool endless = false;
        bool withoutLength = false;
    };

    std::string method;
    std::string path;
    std::optional<std::string> query;

    mutable std::mutex mutex;
    Script script;
    Expectation expectation = Expectation::none;
    int expectedCalls = 0;
    int calls = 0;

    std::string describe() const { return method + " " + path + (query ? "?" + *query : ""); }
};

TestHttpServer::Route& TestHttpServer::Route::status(int code) {
    std::lock_guard lock(state_->mutex);
    state_->script.reply.status = code;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::header(std::string name, std::string value) {
    std::lock_guard lock(state_->mutex);
    state_->script.reply.headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::body(std::string bytes) {
    std::lock_guard lock(state_->mutex);
    state_->script.reply.body = std::move(bytes);
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::delay(std::chrono::milliseconds wait) {
    std::lock_guard lock(state_->mutex);
    state_->script.delay = wait;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::ranges() {
    std::lock_guard lock(state_->mutex);
    state_->script.ranges = true;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::dropAfter(std::size_t bytes) {
    std::lock_guard lock(state_->mutex);
    state_->script.reply.dropAfterBytes = bytes;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::withoutLength() {
    std::lock_guard lock(state_->mutex);
    state_->script.withoutLength = true;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::redirect(std::string location, int code) {
    std::lock_guard lock(state_->mutex);
    state_->script.reply.status = code;
    state_->script.reply.setHeader("Location", std::move(location));
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::handler(
    std::function<void(const RecordedRequest&, HttpReply&)> fn) {
    std::lock_guard lock(state_->mutex);
    state_->script.handler = std::move(fn);
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::chunkedSlowBody(std::size_t chunkBytes,
                                                              std::chrono::milliseconds interval) {
    std::lock_guard lock(state_->mutex);
    state_->script.slowChunkBytes = std::max<std::size_t>(chunkBytes, 1);
    state_->script.slowInterval = interval;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::endlessBody(std::size_t chunkBytes,
                                                          std::chrono::milliseconds interval) {
    std::lock_guard lock(state_->mutex);
    state_->script.reply.body = std::string(std::max<std::size_t>(chunkBytes, 1), 'e');
    state_->script.slowChunkBytes = state_->script.reply.body.size();
    state_->script.slowInterval = interval;
    state_->script.endless = true;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::gzipBomb(std::size_t decodedBytes) {
    auto body = gzippedZeros(decodedBytes);
    std::lock_guard lock(state_->mutex);
    state_->script.reply.body = std::move(body);
    state_->script.reply.setHeader("Content-Encoding", "gzip");
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::expectCalled() {
    std::lock_guard lock(state_->mutex);
    state_->expectation = State::Expectation::atLeastOnce;
    return *this;
}

TestHttpServer::Route& TestHttpServer::Route::times(int n) {
    std::lock_guard lock(state_->mutex);
    state_->expectation = State::Expectation::exactly;
    state_->expectedCalls = n;
    return *this;
}

int TestHttpServer::Route::callCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

// ---------------------------------------------------------------------------------------------

namespace {

// cpp-httplib's own stop() does nothing before its accept loop has begun, so a server stopped
// right after it started would go on accepting for ever. Taking the listening socket away ends
// the loop wherever it is: before it begins (it finds no socket) or in accept (which fails on the
// shut socket).
template <class Base>
class StoppableServer final : public Base {
  public:
    using Base::Base;

    /// Stops accepting. Gives the listening socket, to be closed once the loop has ended (closing
    /// it earlier could hand its number to another socket while the loop still uses it).
    socket_t stopAccepting() {
        const socket_t listening = this->svr_sock_.exchange(INVALID_SOCKET);
        if (listening != INVALID_SOCKET) {
            ::shutdown(listening, SHUT_RDWR);
        }
        return listening;
    }
};

}  // namespace

struct TestHttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::function<socket_t()> stopAccepting;
    std::thread listener;
    int port = 0;
    bool https = false;
    Strictness strictness = Strictness::failTest;

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<Route>> routes;  // newest last; matched newest first
    std::vector<RecordedRequest> requests;
    mutable std::condition_variable requestArrived;  // with `mutex`, on every recorded request
    std::vector<std::string> unexpected;

    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    bool stopped = false;

    // Waits `duration` unless the server stops first; false when it stopped.
    bool waitUnlessStopping(std::chrono::milliseconds duration) {
        std::unique_lock lock(stopMutex);
        return !stopSignal.wait_for(lock, duration, [&] { return stopping; });
    }

    bool isStopping() {
        std::lock_guard lock(stopMutex);
        return stopping;
    }

    std::shared_ptr<Route::State> match(const RecordedRequest& request) const {
        auto find = [&](std::string_view method) -> std::shared_ptr<Route::State> {
            for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
                const auto& state = (*it)->state_;
                if (state->method == method && state->path == request.path &&
                    (!state->query || *state->query == request.query)) {
                    return state;
                }
            }
            return nullptr;
        };
        auto state = find(request.method);
        if (!state && request.method == "HEAD") {
            state = find("GET");  // a HEAD is answered like the GET, without the body
        }
        return state;
    }

    void start() {
        server->new_task_queue = [] { return new httplib::ThreadPool(16); };
        // A short idle limit so that stopping never waits long on an idle connection; a read limit
        // long enough for TLS handshakes on a loaded machine (a tight one resets connections).
        server->set_keep_alive_timeout(1);
        // A head and its body go out as two writes; without this the body waits for the client's
        // delayed acknowledgement (40 ms), which would swamp anything a benchmark measures.
        server->set_tcp_nodelay(true);
        server->set_read_timeout(10, 0);
        server->set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response& res) {
                return preRoute(req, res);
            });
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res);
        };
        server->Get(".*", handle);
        server->Post(".*", handle);
        server->Put(".*", handle);
        server->Patch(".*", handle);
        server->Delete(".*", handle);
        server->Options(".*", handle);

        // Bound means listening: the kernel queues connections from here on, so clients may
        // connect before the accept loop below has begun.
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            throw std::runtime_error("the test server cannot bind a port on 127.0.0.1");
        }
        listener = std::thread([this] { server->listen_after_bind(); });
    }

    httplib::Server::HandlerResponse preRoute(const httplib::Request& constRequest,
                                              httplib::Response& res) {
        RecordedRequest recorded;
        recorded.method = constRequest.method;
        auto question = constRequest.target.find('?');
        recorded.path = constRequest.target.substr(0, question);
        if (question != std::string::npos) {
            recorded.query = constRequest.target.substr(question + 1);
        }
        for (const auto& [key, value] : constRequest.headers) {
            recorded.headers.emplace_back(key, value);
        }
        // The request object is the library's own mutable one. Ranges are applied here (only
        // where a script asks) and bodies are never compressed, so tests see exact bytes.
        auto& req = const_cast<httplib::Request&>(constRequest);
        req.ranges.clear();
        req.headers.erase("Accept-Encoding");

        static constexpr std::string_view handled[] = {"GET",   "HEAD",   "POST",   "PUT",
                                                       "PATCH", "DELETE", "OPTIONS"};
        if (std::find(std::begin(handled), std::end(handled), recorded.method) ==
            std::end(handled)) {
            recordUnexpected(recorded, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        pendingRequest = std::move(recorded);
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void recordUnexpected(const RecordedRequest& request, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
            unexpected.push_back("unexpected request " + request.line() + " (no script)");
        }
        requestArrived.notify_all();
        res.status = kUnexpectedStatus;
        res.set_content("no script for " + request.line() + "\n", "text/plain");
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest request = pendingRequest ? std::move(*pendingRequest) : RecordedRequest{};
        pendingRequest.reset();
        request.body = req.body;

        std::shared_ptr<Route::State> state;
        {
            std::lock_guard lock(mutex);
            state = match(request);
            if (state) {
                requests.push_back(request);
            }
        }
        requestArrived.notify_all();
        if (!state) {
            recordUnexpected(request, res);
            return;
        }

        Route::State::Script script;
        {
            std::lock_guard lock(state->mutex);
            script = state->script;
            ++state->calls;
        }

        if (script.delay.count() > 0 && !waitUnlessStopping(script.delay)) {
            res.status = 503;
            return;
        }
        HttpReply reply = script.reply;
        if (script.handler) {
            script.handler(request, reply);
        }
        if (script.ranges) {
            applyRange(request, reply);
        }

        res.status = reply.status;
        std::optional<std::string> contentType;
        for (auto& [key, value] : reply.headers) {
            if (equalsIgnoringCase(key, "Content-Type")) {
                contentType = value;
            } else if (!equalsIgnoringCase(key, "Content-Length")) {  // the library sets it
                res.headers.emplace(key, value);
            }
        }

        if (reply.dropAfterBytes && script.slowChunkBytes > 0) {
            // Chunks up to the limit, then the connection closes before the last chunk.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            const std::size_t limit = std::min(*reply.dropAfterBytes, body->size());
            res.set_chunked_content_provider(
                contentType.value_or("application/octet-stream"),
                [body, limit, chunk = script.slowChunkBytes](std::size_t offset,
                                                             httplib::DataSink& sink) {
                    if (offset >= limit) {
                        return false;
                    }
                    return sink.write(body->data() + offset, std::min(chunk, limit - offset));
                });
            return;
        }
        if (reply.dropAfterBytes) {
            auto body = std::make_shared<std::string>(std::move(reply.body));
            const std::size_t limit = std::min(*reply.dropAfterBytes, body->size());
            res.set_content_provider(
                body->size(), contentType.value_or("application/octet-stream"),
                [body, limit](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (offset >= limit) {
                        return false;  // closes the connection short of the announced length
                    }
                    return sink.write(body->data() + offset, std::min(length, limit - offset));
                });
            return;
        }
        if (script.withoutLength) {
            auto body = std::make_shared<std::string>(std::move(reply.body));
            res.set_content_provider(contentType.value_or("application/octet-stream"),
                                     [body](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset < body->size() &&
                                             !sink.write(body->data() + offset,
                                                         body->size() - offset)) {
                                             return false;
                                         }
                                         sink.done();
                                         return true;
                                     });
            return;
        }
        if (script.slowChunkBytes == 0) {
            if (contentType || !reply.body.empty()) {
                res.set_header("Content-Type", contentType.value_or("application/octet-stream"));
            }
            res.body = std::move(reply.body);
            return;
        }
        auto body = std::make_shared<std::string>(std::move(reply.body));
        if (script.endless) {
            res.set_chunked_content_provider(
                contentType.value_or("application/octet-stream"),
                [this, body, interval = script.slowInterval](std::size_t offset,
                                                             httplib::DataSink& sink) {
                    if (offset > 0 && interval.count() > 0 && !waitUnlessStopping(interval)) {
                        return false;
                    }
                    return !isStopping() && sink.write(body->data(), body->size());
                });
            return;
        }
        res.set_chunked_content_provider(
            contentType.value_or("application/octet-stream"),
            [this, body, chunk = script.slowChunkBytes, interval = script.slowInterval](
                std::size_t offset, httplib::DataSink& sink) {
                if (offset > 0 && !waitUnlessStopping(interval)) {
                    return false;
                }
                if (isStopping()) {
                    return false;
                }
                auto n = std::min(chunk, body->size() - offset);
                if (n > 0 && !sink.write(body->data() + offset, n)) {
                    return false;
                }
                if (offset + n >= body->size()) {
                    sink.done();
                }
                return true;
            });
    }

    static void applyRange(const RecordedRequest& request, HttpReply& reply) {
        reply.setHeader("Accept-Ranges", "bytes");
        auto rangeHeader = request.header("Range");
        if (!rangeHeader || reply.status != 200) {
            return;
        }
        if (auto condition = request.header("If-Range")) {
            auto tag = findHeader(reply.headers, "ETag");
            auto modified = findHeader(reply.headers, "Last-Modified");
            const bool strongTag = tag && !tag->starts_with("W/") && *tag == *condition;
            if (!strongTag && !(modified && *modified == *condition)) {
                return;  // the file changed: the whole of it
            }
        }
        ByteRange range{};
        auto size = reply.body.size();
        switch (parseRange(*rangeHeader, size, range)) {
            case RangeOutcome::ignore:
                return;
            case RangeOutcome::unsatisfiable:
                reply.status = 416;
                reply.setHeader("Content-Range", "bytes */" + std::to_string(size));
                reply.body.clear();
                return;
            case RangeOutcome::satisfiable:
                reply.status = 206;
                reply.setHeader("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                     std::to_string(range.last) + "/" +
                                                     std::to_string(size));
                reply.body = reply.body.substr(range.first, range.last - range.first + 1);
                return;
        }
    }

    std::vector<std::string> currentFailures() const {
        std::lock_guard lock(mutex);
        auto result = unexpected;
        for (const auto& route : routes) {
            const auto& state = *route->state_;
            std::lock_guard stateLock(state.mutex);
            if (state.expectation == Route::State::Expectation::atLeastOnce && state.calls == 0) {
                result.push_back(state.describe() + " was expected but never requested");
            } else if (state.expectation == Route::State::Expectation::exactly &&
                       state.calls != state.expectedCalls) {
                result.push_back(state.describe() + " was expected " +
                                 std::to_string(state.expectedCalls) + " time(s) but requested " +
                                 std::to_string(state.calls) + " time(s)");
            }
        }
        return result;
    }
};

TestHttpServer::TestHttpServer(Strictness strictness) : impl_(std::make_unique<Impl>()) {
    impl_->strictness = strictness;
    auto server = std::make_unique<StoppableServer<httplib::Server>>();
    impl_->stopAccepting = [raw = server.get()] { return raw->stopAccepting(); };
    impl_->server = std::move(server);
    impl_->start();
}

TestHttpServer::TestHttpServer(const TestCertificateAuthority& authority, Strictness strictness)
    : impl_(std::make_unique<Impl>()) {
    impl_->strictness = strictness;
    impl_->https = true;
    auto server = std::make_unique<StoppableServer<httplib::SSLServer>>(
        authority.certFile().c_str(), authority.keyFile().c_str());
    if (!server->is_valid()) {
        throw std::runtime_error("the test server cannot load its certificate");
    }
    impl_->stopAccepting = [raw = server.get()] { return raw->stopAccepting(); };
    impl_->server = std::move(server);
    impl_->start();
}

TestHttpServer::~TestHttpServer() {
    stop();
    if (impl_->strictness == Strictness::failTest) {
        for (const auto& failure : impl_->currentFailures()) {
            ADD_FAILURE() << "test server at " << baseUrl() << ": " << failure;
        }
    }
}

void TestHttpServer::stop() {
    {
        std::lock_guard lock(impl_->stopMutex);
        if (impl_->stopped) {
            return;
        }
        impl_->stopping = true;
        impl_->stopped = true;
    }
    impl_->stopSignal.notify_all();
    const socket_t listening = impl_->stopAccepting();
    // The loop ends, then lets the connections in hand finish: delays and slow bodies end at the
    // stop signal, idle keep-alive connections within a second.
    if (impl_->listener.joinable()) {
        impl_->listener.join();
    }
    if (listening != INVALID_SOCKET) {
        ::close(listening);
    }
}

TestHttpServer::Route& TestHttpServer::on(std::string method, std::string path) {
    auto state = std::make_shared<Route::State>();
    state->method = std::move(method);
    auto question = path.find('?');
    if (question != std::string::npos) {
        state->query = path.substr(question + 1);
        path.resize(question);
    }
    state->path = std::move(path);
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back(std::unique_ptr<Route>(new Route(std::move(state))));
    return *impl_->routes.back();
}

int TestHttpServer::port() const {
    return impl_->port;
}

bool TestHttpServer::isHttps() const {
    return impl_->https;
}

std::string TestHttpServer::baseUrl() const {
    return std::string(impl_->https ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(impl_->port);
}

std::string TestHttpServer::url(std::string_view path) const {
    return baseUrl() + std::string(path);
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RecordedRequest> TestHttpServer::requestsTo(std::string_view method,
                                                        std::string_view path) const {
    std::vector<RecordedRequest> result;
    std::lock_guard lock(impl_->mutex);
    for (const auto& request : impl_->requests) {
        if (request.method == method && request.path == path) {
            result.push_back(request);
        }
    }
    return result;
}

bool TestHttpServer::waitForRequest(std::string_view method, std::string_view path,
                                    std::chrono::milliseconds patience) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->requestArrived.wait_for(lock, patience, [&] {
        for (const auto& request : impl_->requests) {
            if (request.method == method && request.path == path) {
                return true;
            }
        }
        return false;
    });
}

std::vector<std::string> TestHttpServer::failures() const {
    return impl_->currentFailures();
}

}  // namespace quellmark::testing
