#pragma once
// What an unpacked download is against the application it should replace: the same application
// (`Replacement`), its vendor's own installer or updater (`VendorInstaller`), or another
// application (`Mismatch`, carrying the identifier found, or "unreadable").
//
// Identifiers that merely share a toolkit's namespace (every install4j application starts its
// identifier "com.install4j.") are different applications unless their install4j application
// numbers match.
//
// Reading the payload's bundle is the bundle reader's work, which lives above this area: callers
// hand it in as a `BundleReader` (the scanner's reading, with this Mac's native processor type).
//
// Thread contract: static functions without state; any thread. `classify` reads the payload.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmark {

struct Payload {
    struct Mismatch {
        std::string found;
        friend bool operator==(const Mismatch&, const Mismatch&) = default;
    };
    struct Replacement {
        friend bool operator==(const Replacement&, const Replacement&) = default;
    };
    struct VendorInstaller {
        friend bool operator==(const VendorInstaller&, const VendorInstaller&) = default;
    };
    std::variant<Mismatch, Replacement, VendorInstaller> value = Mismatch{std::string(kUnreadable)};

    friend bool operator==(const Payload&, const Payload&) = default;

    /// The found value of a payload whose bundle cannot be read.
    static constexpr std::string_view kUnreadable = "unreadable";

    /// What classifying needs of a read bundle: its `InstalledApp.id` and `name`.
    struct ReadBundle {
        std::string id;
        std::string name;
    };
    /// How a payload bundle is read (nothing when it is not a readable application bundle), and
    /// the bundle reader's test for uninstallers and clean-up utilities.
    struct BundleReader {
        std::function<std::optional<ReadBundle>(const std::filesystem::path&)> read;
        std::function<bool(std::string_view id, std::string_view name)> isCompanionUtility;
    };

    /// Identifier components shared by every application built with a toolkit: "install4j".
    static const std::set<std::string>& toolkitNamespaces();
    /// "install", "setup", "updater", tested in that order.
    static const std::vector<std::string>& installerHints();

    /// A ".pkg" (any case) is a vendor installer unread. Otherwise the bundle is read (nothing
    /// read, or no reader: a mismatch with "unreadable"); the expected id exactly: replacement; a
    /// companion utility, or no installer hint in the file name or the id's own part: mismatch;
    /// the same vendor: vendor installer; else mismatch.
    static Payload classify(const std::filesystem::path& payload, std::string_view expected,
                            const BundleReader& reader);

    /// The refusal of a mismatch, in lower case for the caller's lead-in.
    static std::string mismatchReason(std::string_view found, std::string_view expected);

    /// Both identifiers share a vendor component (hyphens ignored); a toolkit's namespace counts
    /// only for two applications of that toolkit with the same application number.
    static bool sharesVendor(std::string_view a, std::string_view b);

    /// The install4j application number ("1234-5678-9012-3456") that an identifier of the form
    /// "com.install4j.<number>.<anything>" carries, compared in lower case; none otherwise.
    static std::optional<std::string> install4jApplication(std::string_view identifier);

  private:
    static std::string ownPart(std::string_view identifier);
    static std::optional<std::string> sharedNamespace(std::string_view a, std::string_view b);
};

}  // namespace quellmark
