#pragma once
// What an extraction yields, the errors it throws and the flag through which the engine cancels one
// that runs on another thread.
//
// Thread contract: `ExtractedPayload` and `ExtractError` are plain values. `CancellationFlag` is
// shared between the thread that cancels and the extraction's worker; every access takes its lock.

#include "QuellmarkCore/support/Error.hpp"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quellmark {

struct ExtractedPayload {
    /// The application bundle or installer package inside the work folder.
    std::filesystem::path url{};
    /// Where it sat in the download: one or two components joined by "/"; absent when it came
    /// out of a nested archive.
    std::optional<std::string> relativePath{};

    friend bool operator==(const ExtractedPayload&, const ExtractedPayload&) = default;
};

enum class ExtractErrorKind {
    toolFailed,
    unsupportedFormat,
    noAppFound,
    licenseAgreementRequired,
    ambiguousBuild,
};

/// The user's wording is given by the failure wording; `what()` is the case name, for the log,
/// and `cause()` the whole text the failed step produced (for `toolFailed`).
class ExtractError : public KindedError<ExtractErrorKind> {
public:
    static ExtractError toolFailed(std::string text);
    static ExtractError unsupportedFormat();
    static ExtractError noAppFound();
    static ExtractError licenseAgreementRequired();
    static ExtractError ambiguousBuild();

    /// The `toolFailed` text; empty for the other kinds.
    const std::string& text() const noexcept { return text_; }

    friend bool operator==(const ExtractError& a, const ExtractError& b) {
        return a.kind() == b.kind() && a.text_ == b.text_;
    }

private:
    ExtractError(ExtractErrorKind kind, std::string text);
    std::string text_;
};

/// A thread-safe test that answers whether the extraction should stop.
using ExtractCancellationTest = std::function<bool()>;

class ExtractCancellationFlag {
public:
    void cancel();
    bool isCancelled() const;
    /// A test reading this flag; the flag must outlive it.
    ExtractCancellationTest test() const;

private:
    mutable std::mutex lock_;
    bool flag_ = false;
};

}  // namespace quellmark
