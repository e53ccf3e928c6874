#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/networking/ProxyChoice.hpp"

#include "QuellmarkCore/networking/HTTPHeadLine.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>

namespace quellmark {

namespace {

constexpr int kMaximumRedirects = 16;
constexpr long kIdleConnectionsKept = 32;

void initialiseLibcurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isFetchableScheme(const Url& url) {
    const auto scheme = url.scheme();
    return scheme == "http" || scheme == "https";
}

bool isHttps(const Url& url) {
    return url.scheme() == "https";
}

// Milliseconds left until the deadline, at least 1 (libcurl reads 0 as "no limit").
std::optional<long> millisecondsLeft(const HTTPSession::Limits& limits) {
    if (!limits.deadline)
        return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *limits.deadline - std::chrono::steady_clock::now());
    return std::max<long>(1, static_cast<long>(left.count()));
}

bool deadlinePassed(const HTTPSession::Limits& limits) {
    return limits.deadline && std::chrono::steady_clock::now() >= *limits.deadline;
}

URLError errorFor(CURLcode code, const char* detail) {
    std::string text =
        detail && *detail ? std::string(detail) : std::string(curl_easy_strerror(code));
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return URLError(URLErrorKind::unsupportedURL, text);
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLError(URLErrorKind::dnsLookupFailed, text);
        case CURLE_COULDNT_RESOLVE_HOST:
            return URLError(URLErrorKind::cannotFindHost, text);
        case CURLE_COULDNT_CONNECT:
            return URLError(URLErrorKind::cannotConnectToHost, text);
        case CURLE_OPERATION_TIMEDOUT:
            return URLError(URLErrorKind::timedOut, text);
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return URLError(URLErrorKind::networkConnectionLost, text);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
            return URLError(URLErrorKind::secureConnectionFailed, text);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return URLError(URLErrorKind::serverCertificateUntrusted, text);
        case CURLE_TOO_MANY_REDIRECTS:
            return URLError(URLErrorKind::tooManyRedirects, text);
        case CURLE_FILESIZE_EXCEEDED:
            return URLError(URLErrorKind::dataLengthExceedsMaximum, text);
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return URLError(URLErrorKind::badServerResponse, text);
        default:
            return URLError(URLErrorKind::unknown, text);
    }
}

bool isFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop of a transfer collects; libcurl's callbacks write into it.
/// The name on the certificate a server presented, written while its handshake is checked. The
/// TLS context of the connection holds it as well, so a late check never writes into a freed hop.
struct PeerName {
    std::mutex lock;
    std::optional<std::string> name;
};

/// The SSL_CTX slot holding a `std::shared_ptr<PeerName>*`, freed with the context.
int peerNameIndex() {
    static const int index = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr,
        [](void*, void* slot, CRYPTO_EX_DATA*, int, long, void*) {
            delete static_cast<std::shared_ptr<PeerName>*>(slot);
        });
    return index;
}

/// The leaf certificate's common name, as a summary of whom it was issued to.
std::optional<std::string> commonName(X509* certificate) {
    X509_NAME* subject = certificate ? X509_get_subject_name(certificate) : nullptr;
    const int at = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
    ASN1_STRING* value = at >= 0 ? X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at))
                                 : nullptr;
    unsigned char* utf8 = nullptr;
    const int length = value ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
    if (length < 0) {
        return std::nullopt;
    }
    std::string out(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return out;
}

/// Notes whom the server's certificate names, and leaves the verdict as OpenSSL found it.
int notePeerName(int verdict, X509_STORE_CTX* store) {
    auto* ssl = static_cast<SSL*>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* slot = ssl ? static_cast<std::shared_ptr<PeerName>*>(
                           SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), peerNameIndex()))
                     : nullptr;
    if (slot) {
        auto name = commonName(X509_STORE_CTX_get0_cert(store));
        std::lock_guard lock((*slot)->lock);
        (*slot)->name = std::move(name);
    }
    return verdict;
}

std::atomic<std::size_t> systemBundleReadCount{0};

// What libcurl itself sets on a store it fills: a certificate found in the store ends the chain
// there, before any the server sent.
void setVerificationFlags(X509_STORE* store) {
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
}

/// The system bundle libcurl reads by default, read once for the process and never freed (a
/// connection may still verify during exit). Null while it cannot be read; the next connection
/// tries again, as libcurl did.
X509_STORE* systemAuthorities() {
    static std::mutex lock;
    static X509_STORE* read = nullptr;  // guarded by lock; only read once set
    std::lock_guard guard(lock);
    if (read)
        return read;
    const char* bundle = nullptr;
    if (CURL* probe = curl_easy_init()) {
        curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
        curl_easy_cleanup(probe);  // the default's text is libcurl's own, not the handle's
    }
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return nullptr;
    setVerificationFlags(store);
    if (bundle) {
        ++systemBundleReadCount;
        if (X509_STORE_load_file(store, bundle) != 1) {
            Log::category("network").error(
                "the system's certificate authorities could not be read from {}", bundle);
            X509_STORE_free(store);
            return nullptr;
        }
    }
    read = store;
    return read;
}

/// A new store holding the system's authorities and `extra`: one reference, or null.
X509_STORE* storeWithExtraAuthorities(X509_STORE* system, const std::vector<X509*>& extra) {
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return nullptr;
    setVerificationFlags(store);
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(system);
    for (int at = 0; at < sk_X509_OBJECT_num(objects); ++at) {
        X509_OBJECT* object = sk_X509_OBJECT_value(objects, at);
        if (X509* certificate = X509_OBJECT_get0_X509(object))
            X509_STORE_add_cert(store, certificate);
        else if (X509_CRL* list = X509_OBJECT_get0_X509_CRL(object))
            X509_STORE_add_crl(store, list);
    }
    for (X509* certificate : extra) {
        X509_STORE_add_cert(store, certificate);  // a duplicate is refused harmlessly
    }
    return store;
}

/// A session's trust: the system's authorities and those its configuration adds.
struct SessionTrust {
    std::vector<X509*> extraAuthorities;  // set before the first transfer, then only read
    std::mutex lock;
    X509_STORE* store = nullptr;  // guarded by lock; one reference of ours, made at first use

    SessionTrust() = default;
    SessionTrust(const SessionTrust&) = delete;
    SessionTrust& operator=(const SessionTrust&) = delete;
    ~SessionTrust() {
        X509_STORE_free(store);
        for (X509* certificate : extraAuthorities)
            X509_free(certificate);
    }

    // What every connection verifies against: the system's own store when nothing is added, else
    // a copy with the additions. Null when the system's bundle cannot be read.
    X509_STORE* authorities() {
        std::lock_guard guard(lock);
        if (store)
            return store;
        X509_STORE* system = systemAuthorities();
        if (!system)
            return nullptr;
        if (extraAuthorities.empty()) {
            if (X509_STORE_up_ref(system) == 1)
                store = system;
        } else {
            store = storeWithExtraAuthorities(system, extraAuthorities);
        }
        return store;
    }
};

struct Hop {
    const HTTPSession::Limits* limits = nullptr;
    std::stop_token stop;
    long status = 0;
    HTTPHeaders headers;
    Bytes body;
    bool stoppedAtHead = false;  // we ended the transfer on purpose after the head
    bool tooLarge = false;
    // Streaming: the final answer goes to the receiver instead of `body`.
    HTTPBodyReceiver* receiver = nullptr;
    const Url* url = nullptr;
    bool streaming = false;  // the receiver has this hop's head; the body follows it
    std::uint64_t streamed = 0;
    std::exception_ptr receiverFailure;
    // A redirect hop of a transfer that began on a public address: the connection may not lead to
    // a local-network address.
    bool refusesLocalPeer = false;
    bool refusedLocalPeer = false;
    SessionTrust* trust = nullptr;
    std::shared_ptr<PeerName> peer = std::make_shared<PeerName>();

    bool headComplete() {
        if (status >= 100 && status < 200)
            return true;  // an interim answer; the real head follows
        const bool redirect = isFollowedRedirect(status) && headers.contains("Location");
        if (limits->readsBodyOnlyOnSuccess && !redirect && (status < 200 || status > 299)) {
            stoppedAtHead = true;
            return false;
        }
        if (limits->maximumBodyBytes && status >= 200 && status <= 299) {
            if (auto length = headers.value("Content-Length")) {
                std::uint64_t announced = 0;
                const auto* end = length->data() + length->size();
                auto [ptr, ec] = std::from_chars(length->data(), end, announced);
                if ((ec == std::errc() && ptr == end && announced > *limits->maximumBodyBytes) ||
                    ec == std::errc::result_out_of_range) {
                    tooLarge = true;
                    return false;
                }
            }
        }
        // A redirect's head waits for the delegate's decision; every other final head is the
        // answer the receiver streams.
        if (receiver && !redirect) {
            streaming = true;
            try {
                receiver->receiveHead(HTTPResponseHead{status, headers, *url});
            } catch (...) {
                receiverFailure = std::current_exception();
                return false;
            }
        }
        return true;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto& hop = *static_cast<Hop*>(user);
        const std::size_t length = size * count;
        const auto line = HTTPHeadLine::read(std::string_view(data, length));
        switch (line.kind) {
            case HTTPHeadLine::Kind::statusLine:
                hop.headers = {};
                hop.status = line.status;
                return length;
            case HTTPHeadLine::Kind::blank:
                return hop.headComplete() ? length : 0;
            case HTTPHeadLine::Kind::field:
                hop.headers.add(line.name, line.value);
                return length;
            case HTTPHeadLine::Kind::ignored:
                return length;
        }
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto& hop = *static_cast<Hop*>(user);
        const std::size_t length = size * count;
        if (hop.receiver) {
            if (!hop.streaming)
                return length;  // a redirect's own body: nobody reads it
            if (hop.limits->maximumBodyBytes &&
                hop.streamed + length > *hop.limits->maximumBodyBytes) {
                hop.tooLarge = true;
                return 0;
            }
            try {
                hop.receiver->receiveBody(
                    std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), length));
            } catch (...) {
                hop.receiverFailure = std::current_exception();
                return 0;
            }
            hop.streamed += length;
            return length;
        }
        if (hop.limits->maximumBodyBytes &&
            hop.body.size() + length > *hop.limits->maximumBodyBytes) {
            hop.tooLarge = true;
            return 0;
        }
        hop.body.insert(hop.body.end(), reinterpret_cast<const std::uint8_t*>(data),
                        reinterpret_cast<const std::uint8_t*>(data) + length);
        return length;
    }

    // Called once the connection is made (or reused), before the request goes out.
    static int onConnected(void* user, char* primaryIp, char*, int, int) {
        auto& hop = *static_cast<Hop*>(user);
        if (hop.refusesLocalPeer && primaryIp && HTTPSession::isLocalNetworkAddress(primaryIp)) {
            hop.refusedLocalPeer = true;
            return CURL_PREREQFUNC_ABORT;
        }
        return CURL_PREREQFUNC_OK;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Hop*>(user)->stop.stop_requested() ? 1 : 0;
    }
};

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist makeList(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const auto& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) {
            curl_slist_free_all(list);
            throw URLError(URLErrorKind::unknown, "out of memory building a header list");
        }
        list = grown;
    }
    return Slist(list);
}

}  // namespace

struct HTTPSession::State {
    Configuration configuration;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    SessionTrust trust;
    Slist connectTo;
    Slist resolve;
    // Host names the connect-to entries send elsewhere (lower case); any host when an entry names
    // none.
    std::set<std::string, std::less<>> configuredHosts;
    bool everyHostConfigured = false;
    std::mutex poolLock;
    std::vector<CURLM*> idleMultis;  // guarded by poolLock

    // A multi handle for one transfer.
    CURLM* takeMulti() {
        {
            std::lock_guard lock(poolLock);
            if (!idleMultis.empty()) {
                CURLM* multi = idleMultis.back();
                idleMultis.pop_back();
                return multi;
            }
        }
        CURLM* multi = curl_multi_init();
        if (!multi)
            throw URLError(URLErrorKind::unknown, "libcurl could not make a multi handle");
        // Idle connections are kept in the share; each multi handle would otherwise trim the
        // shared cache down to four connections for every finished transfer.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kIdleConnectionsKept);
        return multi;
    }

    void giveBack(CURLM* multi) {
        std::lock_guard lock(poolLock);
        idleMultis.push_back(multi);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<State*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<State*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }

    // Called for each new connection, before its handshake.
    static CURLcode prepareTls(CURL*, void* sslContext, void* user) {
        auto* context = static_cast<SSL_CTX*>(sslContext);
        auto& hop = *static_cast<Hop*>(user);
        X509_STORE* store = hop.trust->authorities();
        if (!store)
            return CURLE_SSL_CACERT_BADFILE;
        SSL_CTX_set1_cert_store(context, store);
        auto* slot = new std::shared_ptr<PeerName>(hop.peer);
        if (SSL_CTX_set_ex_data(context, peerNameIndex(), slot) != 1) {
            delete slot;
            return CURLE_OK;
        }
        SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &notePeerName);
        return CURLE_OK;
    }

    void loadExtraAuthorities(const std::filesystem::path& file) {
        BIO* bio = BIO_new_file(file.c_str(), "r");
        if (!bio) {
            Log::category("network").error(
                "extra certificate authorities could not be opened at {}", file.string());
            return;
        }
        while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            trust.extraAuthorities.push_back(certificate);
        }
        BIO_free(bio);
        if (trust.extraAuthorities.empty()) {
            Log::category("network").error("no certificate found in {}", file.string());
        }
    }

    CURL* makeHandle(const HTTPRequest& request, Hop& hop, Slist& headerList, char* errorBuffer) {
        CURL* easy = curl_easy_init();
        if (!easy)
            throw URLError(URLErrorKind::unknown, "libcurl could not make a handle");
        const long timeoutMs = static_cast<long>(request.timeout.count());
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.string().c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR,
                         hop.limits->httpsOnly ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // One transfer per connection at a time: shared connections are never multiplexed across
        // threads.
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        if (hop.limits->takesBytesAsSent) {
            curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        } else {
            curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        }
        // The time-out is one of no progress, as on the platform: connecting, or a stalled answer.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeoutMs / 1000));
        if (auto left = millisecondsLeft(*hop.limits))
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, *left);
        // The session gives every connection its one parsed store (prepareTls); libcurl would
        // read and parse the bundle again for each multi handle. Verification stays on. The
        // hashed folder Debian also names holds the same certificates as the bundle.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Hop::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &hop);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Hop::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &hop);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Hop::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &hop);
        if (connectTo)
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo.get());
        if (resolve)
            curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve.get());
        if (hop.refusesLocalPeer) {
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Hop::onConnected);
            curl_easy_setopt(easy, CURLOPT_PREREQDATA, &hop);
        }
        hop.trust = &trust;
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &State::prepareTls);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &hop);

        if (request.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        } else if (request.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (request.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        std::vector<std::string> lines;
        for (const auto& [name, value] : request.headers.fields())
            lines.push_back(name + ": " + value);
        lines.emplace_back("Expect:");  // no 100-continue round trip before small bodies
        headerList = makeList(lines);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());
        return easy;
    }

    // Whether the session's configuration chose where `host` connects.
    bool isConfiguredHost(std::string_view host) const {
        if (everyHostConfigured)
            return true;
        std::string lower(host);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return configuredHosts.count(lower) != 0;
    }

    // One request/answer exchange, without following redirects. With `refusesLocalPeer`, a
    // connection to a local-network address is dropped before the request is sent: `refusedPeer`
    // is then set and the returned answer is empty.
    Response transferOnce(const HTTPRequest& request, const Limits& limits, std::stop_token stop,
                          TransferMetrics& metrics, std::optional<std::string>& redirectTo,
                          HTTPBodyReceiver* receiver, bool& streamed, bool refusesLocalPeer,
                          bool& refusedPeer) {
        Hop hop;
        hop.refusesLocalPeer = refusesLocalPeer;
        hop.limits = &limits;
        hop.stop = stop;
        hop.receiver = receiver;
        hop.url = &request.url;
        Slist headerList;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        CURL* easy = makeHandle(request, hop, headerList, errorBuffer);
        CURLM* multi = nullptr;
        try {
            multi = takeMulti();
        } catch (...) {
            curl_easy_cleanup(easy);
            throw;
        }
        curl_multi_add_handle(multi, easy);

        CURLcode result = CURLE_OK;
        {
            std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
            int running = 1;
            while (true) {
                if (stop.stop_requested())
                    break;
                curl_multi_perform(multi, &running);
                if (running == 0)
                    break;
                curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            }
        }

        TransactionMetrics transaction{
            .url = request.url,
            .remoteAddress = {},
            .reusedConnection = false,
            .status = 0,
            .viaProxy = connectsThroughProxy(request.url)};
        char* primaryIp = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &primaryIp) == CURLE_OK && primaryIp) {
            transaction.remoteAddress = primaryIp;
        }
        long newConnections = 0;
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &newConnections);
        transaction.reusedConnection = newConnections == 0 && !transaction.remoteAddress.empty();
        transaction.status = hop.status;
        char* location = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
            redirectTo = std::string(location);
        }
        metrics.transactions.push_back(transaction);

        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        giveBack(multi);

        streamed = hop.streaming;
        refusedPeer = hop.refusedLocalPeer;
        if (refusedPeer && !stop.stop_requested())
            return Response{};
        if (hop.receiverFailure)
            std::rethrow_exception(hop.receiverFailure);
        if (stop.stop_requested())
            throw CancelledError();
        if (hop.tooLarge)
            throw URLError(URLErrorKind::dataLengthExceedsMaximum,
                           "the answer is larger than allowed");
        if (result != CURLE_OK && !(hop.stoppedAtHead && result == CURLE_WRITE_ERROR)) {
            URLError error = errorFor(result, errorBuffer);
            std::optional<std::string> peerName;
            if (error.kind() == URLErrorKind::secureConnectionFailed ||
                error.kind() == URLErrorKind::serverCertificateUntrusted) {
                std::lock_guard lock(hop.peer->lock);
                peerName = hop.peer->name;
            }
            error.failingAt(request.url.host().empty() ? std::nullopt
                                                       : std::optional(request.url.host()),
                            std::move(peerName));
            throw error;
        }
        if (hop.status == 0)
            throw URLError(URLErrorKind::badServerResponse, "no HTTP status line");
        return Response{HTTPResponseHead{hop.status, std::move(hop.headers), request.url},
                        std::move(hop.body)};
    }
};

HTTPSession::HTTPSession(Configuration configuration) : state_(std::make_unique<State>()) {
    initialiseLibcurlOnce();
    state_->configuration = std::move(configuration);
    state_->share = curl_share_init();
    if (!state_->share)
        throw URLError(URLErrorKind::unknown, "libcurl could not make a share handle");
    curl_share_setopt(state_->share, CURLSHOPT_LOCKFUNC, &State::lock);
    curl_share_setopt(state_->share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
    curl_share_setopt(state_->share, CURLSHOPT_USERDATA, state_.get());
    curl_share_setopt(state_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(state_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(state_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (state_->configuration.extraCertificateAuthorities) {
        state_->loadExtraAuthorities(*state_->configuration.extraCertificateAuthorities);
    }
    if (!state_->configuration.connectTo.empty())
        state_->connectTo = makeList(state_->configuration.connectTo);
    for (const auto& entry : state_->configuration.connectTo) {
        std::string host = entry.substr(0, entry.find(':'));
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (host.empty())
            state_->everyHostConfigured = true;
        else
            state_->configuredHosts.insert(std::move(host));
    }
    if (!state_->configuration.resolve.empty())
        state_->resolve = makeList(state_->configuration.resolve);
}

bool HTTPSession::isLocalNetworkAddress(std::string_view address) {
    std::string text(address);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    if (const auto zone = text.find('%'); zone != std::string::npos)
        text.resize(zone);  // fe80::1%eth0
    const auto localV4 = [](const unsigned char* a) {
        return a[0] == 0 || a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
               (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254);
    };
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
        return localV4(bytes);
    if (inet_pton(AF_INET6, text.c_str(), bytes) != 1)
        return false;
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes, mapped, sizeof mapped) == 0)
        return localV4(bytes + 12);
    const bool zeroHead = std::all_of(bytes, bytes + 15, [](unsigned char b) { return b == 0; });
    if (zeroHead && (bytes[15] == 0 || bytes[15] == 1))
        return true;  // :: and ::1
    return (bytes[0] & 0xFE) == 0xFC || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80);
}

bool HTTPSession::isLocalNetworkHost(std::string_view host) {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!lower.empty() && lower.back() == '.')
        lower.pop_back();  // "localhost." is the same name
    if (lower == "localhost" || lower.ends_with(".localhost"))
        return true;
    return isLocalNetworkAddress(lower);
}

HTTPSession::~HTTPSession() {
    for (CURLM* multi : state_->idleMultis)
        curl_multi_cleanup(multi);
    if (state_->share)
        curl_share_cleanup(state_->share);
}

std::size_t HTTPSession::systemCertificateBundleReads() noexcept {
    return systemBundleReadCount.load();
}

std::shared_ptr<HTTPSession> HTTPSession::shared() {
    static const auto session = std::make_shared<HTTPSession>();
    return session;
}

const HTTPSession::Configuration& HTTPSession::configuration() const noexcept {
    return state_->configuration;
}

HTTPSession::Response HTTPSession::send(const HTTPRequest& request, HTTPTransferDelegate& delegate,
                                        std::stop_token stop) {
    return send(request, delegate, std::move(stop), Limits{});
}

HTTPSession::Response HTTPSession::send(const HTTPRequest& request, HTTPTransferDelegate& delegate,
                                        std::stop_token stop, const Limits& limits) {
    return sendThrough(request, delegate, std::move(stop), limits, nullptr);
}

HTTPSession::Response HTTPSession::send(const HTTPRequest& request, HTTPTransferDelegate& delegate,
                                        std::stop_token stop, const Limits& limits,
                                        HTTPBodyReceiver& receiver) {
    return sendThrough(request, delegate, std::move(stop), limits, &receiver);
}

HTTPBodyReceiver::~HTTPBodyReceiver() = default;

HTTPSession::Response HTTPSession::sendThrough(const HTTPRequest& request,
                                               HTTPTransferDelegate& delegate,
                                               std::stop_token stop, const Limits& limits,
                                               HTTPBodyReceiver* receiver) {
    TransferMetrics metrics{.originalUrl = request.url, .transactions = {}};
    struct ReportAtEnd {
        HTTPTransferDelegate& delegate;
        TransferMetrics& metrics;
        ~ReportAtEnd() { delegate.didFinishCollecting(metrics); }
    } reportAtEnd{delegate, metrics};

    HTTPRequest current = request;
    bool reachedHttps = false;
    const bool guardsRedirects = limits.keepsRedirectsOffLocalNetworks;
    // Decided on the first hop: by the name's class, else (for a name the configuration did not
    // route) by the address it was resolved to.
    bool startedLocal = false;
    std::optional<Response> lastRedirect;
    for (int hop = 0;; ++hop) {
        if (!isFetchableScheme(current.url)) {
            throw URLError(URLErrorKind::unsupportedURL,
                           "only http and https addresses are fetched");
        }
        if (limits.httpsOnly && !isHttps(current.url))
            throw URLError(URLErrorKind::unsupportedURL, "only https addresses are fetched");
        // Checked on the request the delegate decided, so no hop can step down unnoticed.
        if (reachedHttps && !isHttps(current.url)) {
            throw URLError(URLErrorKind::secureConnectionFailed,
                           "a redirect would leave https for plain http");
        }
        reachedHttps = reachedHttps || isHttps(current.url);
        if (deadlinePassed(limits))
            throw URLError(URLErrorKind::timedOut, "the transfer took longer than allowed");
        std::optional<std::string> redirectTo;
        bool streamed = false;
        bool refusedPeer = false;
        const bool refusesLocalPeer = guardsRedirects && hop > 0 && !startedLocal &&
                                      !state_->isConfiguredHost(current.url.host());
        Response response = state_->transferOnce(current, limits, stop, metrics, redirectTo,
                                                 receiver, streamed, refusesLocalPeer, refusedPeer);
        if (refusedPeer && lastRedirect) {
            // The redirect led to a local-network address: it is the answer, as if declined.
            if (receiver)
                receiver->receiveHead(lastRedirect->head);
            return std::move(*lastRedirect);
        }
        if (guardsRedirects && hop == 0) {
            const auto& host = current.url.host();
            const auto& reached = metrics.transactions.back().remoteAddress;
            startedLocal = isLocalNetworkHost(host) ||
                           (!state_->isConfiguredHost(host) && isLocalNetworkAddress(reached));
        }
        // A final answer the receiver has not heard yet (a redirect that is not followed).
        auto answer = [&]() -> Response {
            if (receiver && !streamed)
                receiver->receiveHead(response.head);
            return std::move(response);
        };
        if (!isFollowedRedirect(response.head.status) || !redirectTo)
            return answer();
        if (hop >= kMaximumRedirects)
            throw URLError(URLErrorKind::tooManyRedirects);
        auto nextUrl = Url::parse(*redirectTo);
        // A streaming caller's delegate also hears of other schemes, so that it can decline them
        // as it declines plain http; followed, the check at the top of the loop refuses them.
        if (!nextUrl || (!receiver && !isFetchableScheme(*nextUrl))) {
            throw URLError(URLErrorKind::unsupportedURL,
                           "a redirect led to an address that is not http or https");
        }
        HTTPRequest next = current;
        next.url = *nextUrl;
        const long status = response.head.status;
        if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
            next.method = "GET";
            next.body.clear();
            next.headers.remove("Content-Type");
        }
        auto decided = delegate.willPerformRedirection(response.head, std::move(next));
        if (!decided)
            return answer();
        if (guardsRedirects && !startedLocal && isLocalNetworkHost(decided->url.host()))
            return answer();
        lastRedirect = Response{response.head, {}};
        current = std::move(*decided);
    }
}

}  // namespace quellmark
