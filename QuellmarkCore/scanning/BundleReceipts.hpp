#pragma once
// Which Homebrew cask installed a bundle that came out of an installer package (audio plug-ins,
// preference panes): the bundle names no cask, but the system's receipt of the cask's package
// lists the folders it put in place. Given an index from receipt identifier to cask token, each
// receipt that exists is asked for its folders through pkgutil, and the bundles are matched
// against them by path suffix.
//
// The index comes from a downloaded cask catalogue, so its identifiers are untrusted: one that
// contains "/" or "..", starts with "-" or is empty would reach the receipt's file path or
// pkgutil's arguments as something else than a receipt name, and is skipped.
//
// Failures are quiet: a missing receipt, an absent pkgutil, a run that fails, times out or ends
// with a non-zero status means that receipt contributes nothing; the others are still read.
// A stop request ends the walk with `CancelledError`.
//
// Thread contract: an immutable value; call from any worker thread (never the UI thread: each
// pkgutil run blocks it, up to 30 s). Runs are made one at a time in identifier order.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/plugins/AudioPluginBundle.hpp"

namespace quellmark {

class BundleReceipts {
  public:
    /// Receipt identifier to cask token; iterated in plain string order of the identifiers.
    using ReceiptIndex = std::map<std::string, std::string>;
    /// Bundle path, exactly as the caller gave it, to cask token.
    using CaskTokens = std::map<std::string, std::string>;
    /// Whether a receipt file exists at a path.
    using ReceiptExists = std::function<bool(const std::filesystem::path&)>;
    /// Whether a path extension (without the dot) is one of the bundle kinds looked for.
    using BundleKind = std::function<bool(std::string_view extension)>;

    static constexpr std::int64_t outputLimit = 0x4000000;  // 64 MiB
    static constexpr double timeLimitSeconds = 30.0;

    explicit BundleReceipts(MacTools tools, ReceiptExists receiptExists = fileExists);

    /// Whether anything (file or folder) is at the path.
    static bool fileExists(const std::filesystem::path& path);
    /// "/var/db/receipts/<identifier>.plist" inside the platform root.
    static std::filesystem::path receiptFile(std::string_view identifier);
    /// False for an identifier that is empty, contains "/" or "..", or starts with "-".
    static bool isSafeIdentifier(std::string_view identifier);

    /// The cask token of each bundle that a receipt of `receiptIndex` installed. A bundle matched
    /// by several receipts takes the token of the identifier that sorts first.
    CaskTokens caskTokens(const std::vector<std::string>& bundlePaths,
                          const BundleKind& isBundleKind, const ReceiptIndex& receiptIndex,
                          std::stop_token stop = {}) const;

    /// The same for audio plug-ins, looking only at folders with a plug-in format's extension.
    CaskTokens caskTokens(const std::vector<AudioPluginBundle>& plugins,
                          const ReceiptIndex& receiptIndex, std::stop_token stop = {}) const;

  private:
    MacTools tools_;
    ReceiptExists receiptExists_;
};

}  // namespace quellmark
