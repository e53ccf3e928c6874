#pragma once
// The version of an application that an installer package put in place, read from the system's
// installer receipts ("<package identifier>.plist" in /var/db/receipts): among the receipts of the
// application's package, the one installed last (the newer version on an equal date).
//
// The supported-app catalogue names, per bundle identifier, the package and where it installs the
// application (`PackageReceiptRule`); this reader takes that row.
//
// Thread contract: static pure functions; any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace quellmark {

/// Which receipts belong to an application and where its package puts it.
struct PackageReceiptRule {
    /// The package identifier; a prefix of identifiers when it ends with ".".
    std::string receiptPrefix;
    /// The bundle's path relative to the volume's root ("Applications/App.app").
    std::string installedPath;
    friend bool operator==(const PackageReceiptRule&, const PackageReceiptRule&) = default;
};

class PackageReceiptVersion {
  public:
    PackageReceiptVersion() = delete;

    /// "/var/db/receipts" inside the platform root.
    static std::filesystem::path receiptsFolder();

    /// The version of the best receipt for `rule`, or nullopt when the bundle is not where the
    /// package puts it on `volume` (compared standardised and lower-cased), the folder cannot be
    /// listed or no receipt qualifies. Receipts above 4 MiB are not read.
    static std::optional<std::string> installedVersion(const PackageReceiptRule& rule,
                                                       const std::filesystem::path& bundle,
                                                       const std::filesystem::path& receipts,
                                                       const std::filesystem::path& volume);
};

}  // namespace quellmark
