#include "QuellmarkCore/security/feeds/SecurityDataCache.hpp"

#include "QuellmarkCore/networking/Digest.hpp"
#include "QuellmarkCore/security/SecurityCacheValidity.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <algorithm>
#include <chrono>
#include <span>
#include <utility>
#include <vector>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFeedFileExtension = ".data";

std::chrono::duration<double> secondsBetween(Date earlier, Date later) {
    return std::chrono::duration<double>(later - earlier);
}

Date addingSeconds(Date date, double seconds) {
    return date +
           std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
}

std::optional<Date> feedFileModified(const fs::path& file) {
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return std::chrono::time_point_cast<Date::duration>(std::chrono::file_clock::to_sys(written));
}

}  // namespace

SecurityDataCache::SecurityDataCache(Options options) : options_(std::move(options)) {
    if (!options_.clock)
        options_.clock = Clock::system();
}

std::string SecurityDataCache::key(const Url& url) {
    return sha256Hex(url.string());
}

fs::path SecurityDataCache::fileForKey(const std::string& key) const {
    return options_.directory / (key + std::string(kFeedFileExtension));
}

fs::path SecurityDataCache::fileFor(const Url& url) const {
    return fileForKey(key(url));
}

std::optional<Bytes> SecurityDataCache::data(const Url& url, std::stop_token stop,
                                             SecurityCacheValidity* validity) {
    if (url.scheme() != "https")
        return std::nullopt;
    const std::string fileKey = key(url);

    std::unique_lock guard(lock_);
    if (auto kept = keptCopy(fileKey)) {
        guard.unlock();
        return use(*kept, validity);
    }
    if (const auto mark = failedAt_.find(fileKey); mark != failedAt_.end()) {
        // A clock that went back keeps the mark in force.
        if (secondsBetween(mark->second, options_.clock->now()).count() < options_.failureLifetime)
            return std::nullopt;
    }
    if (const auto flying = fetching_.find(fileKey); flying != fetching_.end()) {
        const std::shared_ptr<Flight> flight = flying->second;
        ++waiting_;
        landed_.wait(guard, stop, [&] { return flight->landed; });
        --waiting_;
        if (!flight->landed || !flight->document)
            return std::nullopt;
        const Document document = *flight->document;
        guard.unlock();
        return use(document, validity);
    }

    auto flight = std::make_shared<Flight>();
    fetching_.emplace(fileKey, flight);
    guard.unlock();
    std::optional<Document> document;
    try {
        document = fetch(url);
    } catch (...) {
        document.reset();  // fetch answers nothing for every failure; this only keeps waiters safe
    }
    guard.lock();
    fetching_.erase(fileKey);
    if (document) {
        failedAt_.erase(fileKey);
        store(*document, fileKey);
    } else {
        failedAt_[fileKey] = options_.clock->now();
    }
    flight->document = document;
    flight->landed = true;
    guard.unlock();
    landed_.notify_all();
    if (!document)
        return std::nullopt;
    return use(*document, validity);
}

std::optional<SecurityDataCache::Document> SecurityDataCache::fetch(const Url& url) {
    std::optional<Bytes> body;
    try {
        body = options_.client->get(url, std::stop_token{});
    } catch (const std::exception& error) {
        Log::category("security").info("feed {} not fetched: {}", url.host(), error.what());
        return std::nullopt;
    }
    if (!body || body->empty() ||
        body->size() >
            static_cast<std::uint64_t>(std::max<std::int64_t>(options_.maxDocumentBytes, 0))) {
        Log::category("security").info("feed {} gave no usable document", url.host());
        return std::nullopt;
    }
    return Document{std::move(*body), options_.clock->now()};
}

std::optional<SecurityDataCache::Document> SecurityDataCache::keptCopy(
    const std::string& key) const {
    const fs::path file = fileForKey(key);
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error)
        return std::nullopt;
    const auto modified = feedFileModified(file);
    if (!modified || size == 0 || size > static_cast<std::uintmax_t>(options_.maxDocumentBytes))
        return std::nullopt;
    // A copy dated in the future is not used.
    const double age = secondsBetween(*modified, options_.clock->now()).count();
    if (age < 0 || age >= options_.lifetime)
        return std::nullopt;
    auto text = readFileIfSmall(file, static_cast<std::uintmax_t>(options_.maxDocumentBytes));
    if (!text)
        return std::nullopt;
    return Document{Bytes(text->begin(), text->end()), *modified};
}

void SecurityDataCache::store(const Document& document, const std::string& key) {
    std::error_code error;
    fs::create_directories(options_.directory, error);
    const fs::path file = fileForKey(key);
    try {
        writeFileAtomically(file, std::span<const std::uint8_t>(document.body),
                            Durability::rebuildable);
    } catch (const std::exception& failure) {
        Log::category("security").error("a fetched feed could not be kept: {}", failure.what());
        return;
    }
    fs::last_write_time(file, std::chrono::file_clock::from_sys(document.fetchedAt), error);
    trim();
}

void SecurityDataCache::trim() {
    struct KeptFeedFile {
        fs::path path;
        Date modified;
        std::int64_t size = 0;
    };
    std::error_code error;
    fs::directory_iterator listing(options_.directory, error);
    if (error)
        return;
    std::vector<KeptFeedFile> files;
    std::int64_t total = 0;
    for (; listing != fs::directory_iterator(); listing.increment(error)) {
        if (error)
            return;
        const fs::path& path = listing->path();
        if (path.extension() != kFeedFileExtension)
            continue;
        std::error_code statusError;
        if (!fs::exists(listing->symlink_status(statusError)) || statusError)
            continue;
        KeptFeedFile file{path, feedFileModified(path).value_or(Date::min()), 0};
        std::error_code sizeError;
        const auto size = fs::file_size(path, sizeError);
        if (!sizeError)
            file.size = static_cast<std::int64_t>(size);
        total += file.size;
        files.push_back(std::move(file));
    }
    if (total <= options_.maxTotalBytes)
        return;
    std::stable_sort(files.begin(), files.end(), [](const KeptFeedFile& a, const KeptFeedFile& b) {
        return a.modified < b.modified;
    });
    for (const KeptFeedFile& file : files) {
        if (total <= options_.maxTotalBytes)
            break;
        std::error_code removeError;
        fs::remove(file.path, removeError);
        total -= file.size;
    }
}

Bytes SecurityDataCache::use(const Document& document, SecurityCacheValidity* validity) const {
    if (validity)
        validity->limit(addingSeconds(document.fetchedAt, options_.lifetime), false);
    return document.body;
}

void SecurityDataCache::discardUndecodable(const Url& url) {
    const std::string fileKey = key(url);
    std::lock_guard guard(lock_);
    std::error_code error;
    fs::remove(fileForKey(fileKey), error);
    failedAt_[fileKey] = options_.clock->now();
    Log::category("security").info("a kept feed of {} did not decode; dropped", url.host());
}

std::size_t SecurityDataCache::waitingCallers() const {
    std::lock_guard guard(lock_);
    return waiting_;
}

void SecurityDataCache::forget(const Url& url) {
    const std::string fileKey = key(url);
    std::lock_guard guard(lock_);
    std::error_code error;
    fs::remove(fileForKey(fileKey), error);
    failedAt_.erase(fileKey);
}

}  // namespace quellmark
