#pragma once
// The documents the security checks read (security-release feeds, release lists, advisories,
// appcasts, release notes), kept as files for a day and shared: one download serves every
// concurrent asker of an address, an address whose fetch failed is answered with nothing for a
// quarter of an hour, and the folder is held to a total budget by removing the oldest documents.
//
// Files: one per address in `directory`, named by the SHA-256 of the address's text in lower-case
// hexadecimal with the extension "data", holding the body exactly as the server sent it; its
// modification date is when it was fetched. No index. Files with other extensions are never read,
// counted or removed. Failures are remembered in memory only, so after a restart a failed address
// is asked again at once.
//
// What callers rely on: bytes come only for https addresses; a document handed out is never empty,
// never larger than `maxDocumentBytes` and never older than `lifetime`; every document handed out
// lowers the given pass validity to its fetch time plus `lifetime` (exclusive). Nothing throws.
//
// Thread contract: every member may be called from any worker thread at once (never from the GUI
// thread: they read and write files and wait on the network). One private mutex guards the
// bookkeeping and the folder; it is never held across a download. The download runs on the thread
// of the caller that started it, without that caller's stop (the client's 40 s transfer limit
// bounds it), so a cancelled starter never takes the document from the others waiting for it; a
// waiter whose stop is requested returns nothing at once.

#include "QuellmarkCore/networking/HTTPClient.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>

namespace quellmark {

class SecurityCacheValidity;

class SecurityDataCache {
  public:
    struct Options {
        /// The folder of kept documents ("Security/Fetched" in the data folder).
        std::filesystem::path directory;
        /// The fetcher: the security HTTP client.
        std::shared_ptr<HTTPClient> client;
        /// How long a kept document is used, in seconds.
        double lifetime = 86'400;
        /// The largest document kept or handed out.
        std::int64_t maxDocumentBytes = 4'194'304;
        /// The budget of the folder's "data" files.
        std::int64_t maxTotalBytes = 67'108'864;
        /// How long a failed address is not asked again, in seconds.
        double failureLifetime = 900;
        /// Wall time: fetch dates and ages. Nothing takes the system clock.
        std::shared_ptr<Clock> clock;
    };

    explicit SecurityDataCache(Options options);
    SecurityDataCache(const SecurityDataCache&) = delete;
    SecurityDataCache& operator=(const SecurityDataCache&) = delete;

    /// The document at `url`: a kept copy younger than `lifetime`, else the one download in flight
    /// for it, else a new download; nothing for an address that is not https, one that failed
    /// within `failureLifetime`, a failed download, or when `stop` is requested while waiting for
    /// another caller's download. A document handed out lowers `validity` (when given).
    std::optional<Bytes> data(const Url& url, std::stop_token stop = {},
                              SecurityCacheValidity* validity = nullptr);

    /// The document read by `decode`, which throws (any `std::exception`) when the bytes are not
    /// what it reads. A document that does not decode is removed from the folder and marks the
    /// address as failed, so it is neither served again nor fetched again for `failureLifetime`.
    template <class Decode>
    auto decoded(const Url& url, Decode&& decode, std::stop_token stop = {},
                 SecurityCacheValidity* validity = nullptr)
        -> std::optional<std::remove_cvref_t<std::invoke_result_t<Decode&, const Bytes&>>> {
        auto bytes = data(url, std::move(stop), validity);
        if (!bytes)
            return std::nullopt;
        try {
            return decode(*bytes);
        } catch (const std::exception&) {
            discardUndecodable(url);
            return std::nullopt;
        }
    }

    /// Removes the kept copy of `url` and its failure mark; a download in flight is left alone.
    void forget(const Url& url);

    /// How many callers are waiting for a download another caller started (diagnostics, tests).
    std::size_t waitingCallers() const;

    /// The address's key: SHA-256 of its text, 64 lower-case hexadecimal digits.
    static std::string key(const Url& url);
    /// The key's file in `directory` ("<key>.data").
    std::filesystem::path fileFor(const Url& url) const;

  private:
    struct Document {
        Bytes body;
        Date fetchedAt;
    };
    struct Flight {
        bool landed = false;
        std::optional<Document> document;
    };

    std::optional<Document> keptCopy(const std::string& key) const;  // lock held
    void store(const Document& document, const std::string& key);    // lock held
    void trim();                                                     // lock held
    Bytes use(const Document& document, SecurityCacheValidity* validity) const;
    std::optional<Document> fetch(const Url& url);  // lock not held
    void discardUndecodable(const Url& url);
    std::filesystem::path fileForKey(const std::string& key) const;

    Options options_;
    mutable std::mutex lock_;
    std::condition_variable_any landed_;
    std::size_t waiting_ = 0;                                  // guarded by lock_
    std::map<std::string, std::shared_ptr<Flight>> fetching_;  // guarded by lock_
    std::map<std::string, Date> failedAt_;                     // guarded by lock_
};

}  // namespace quellmark
