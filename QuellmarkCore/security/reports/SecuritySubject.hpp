#pragma once
// One scanned application as the security checks see it: its stored scan row, frozen for a pass.
// Its `key` says whether the subject is unchanged since an earlier pass: the whole row plus the
// on-disk state of the items the checks look at (the bundle's stamp and the Info.plist files of
// its Electron and Sparkle frameworks), read afresh at each call.
//
// Thread contract: plain values, shared by copy between worker threads; `key` performs blocking
// attribute reads on the calling thread and touches no shared state.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/security/reports/SecurityBundleStamp.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct SecuritySubject {
    /// One embedded framework's Info.plist: its resolved path, date and size (absent when
    /// unreadable).
    struct FrameworkKey {
        std::string path;
        std::optional<Date> modified;
        std::optional<std::int64_t> size;

        /// Never fails: an unreadable file leaves `modified` and `size` absent.
        explicit FrameworkKey(const std::filesystem::path& infoPlist);
        FrameworkKey(std::string path, std::optional<Date> modified,
                     std::optional<std::int64_t> size)
            : path(std::move(path)), modified(modified), size(size) {}

        friend bool operator==(const FrameworkKey&, const FrameworkKey&) = default;
    };

    /// Equality only; never stored.
    struct Key {
        ScanResult::StoredStatus status;
        std::optional<SecurityBundleStamp> signature;
        /// Always two: "Electron Framework", then "Sparkle".
        std::vector<FrameworkKey> frameworks;

        friend bool operator==(const Key&, const Key&) = default;
    };

    /// The frameworks whose Info.plist takes part in the key, in key order.
    static const std::vector<std::string>& keyedFrameworks();

    ScanResult::StoredStatus status;

    /// The row's offered update, or nothing.
    const SharedUpdate& update() const noexcept { return status.update; }
    /// The application's identity, by which every check keys its findings.
    const std::string& appID() const noexcept { return status.app.id; }
    /// A fresh key, read from disk now.
    Key key() const;

    /// Equal rows; nothing read from disk takes part.
    friend bool operator==(const SecuritySubject&, const SecuritySubject&) = default;
};

}  // namespace quellmark
