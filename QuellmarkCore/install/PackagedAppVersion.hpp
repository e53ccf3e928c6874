#pragma once
// The version a flat installer package says it installs for an application, as the engine reads
// it before a package runs: one version, no usable version (with the reason), or another product
// of the same vendor. This file holds the value, the reading of the "bundle" elements of a
// package document and the log line; the rules that need the scanner (its per-application
// version sources, separate products) are `scanning/PackagedAppVersionReading`.
//
// Package documents come from a download: the parser loads no DTD, keeps no declared entity,
// never resolves an external one and never reaches the network; only attribute values of
// "bundle" elements are read.
//
// Thread contract: values and static functions without state; any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"

namespace quellmark {

struct PackagedAppVersion {
    PackagedAppVersion() = delete;

    struct Reading {
        /// The one version the package declares.
        struct Version {
            BundleVersionSnapshot snapshot;
            friend bool operator==(const Version&, const Version&) = default;
        };
        /// No usable version; the reason is a lower-case sentence fragment.
        struct Unknown {
            std::string reason;
            friend bool operator==(const Unknown&, const Unknown&) = default;
        };
        /// The package installs another product of the same vendor (its bundle identifier).
        struct AnotherProduct {
            std::string bundleID;
            friend bool operator==(const AnotherProduct&, const AnotherProduct&) = default;
        };

        std::variant<Version, Unknown, AnotherProduct> value;

        /// The snapshot of `Version`, nothing otherwise.
        std::optional<BundleVersionSnapshot> version() const;

        friend bool operator==(const Reading&, const Reading&) = default;
    };

    /// One element's attributes, name to value.
    using Attributes = std::map<std::string, std::string, std::less<>>;

    /// The attributes of every element named "bundle", in document order; nothing else.
    struct BundleElements {
        std::vector<Attributes> found;
    };

    /// Parses one document: nothing when it is not well-formed XML (a failed parse yields no
    /// elements). External entities are never resolved, declared ones expand to nothing.
    static std::optional<BundleElements> bundleElements(const std::vector<std::uint8_t>& document);

    /// The line `note` writes.
    static std::string noteLine(const Reading& reading, std::string_view bundleID,
                                const std::filesystem::path& package);
    /// Logs what was found, the package named by its file name.
    static void note(const Reading& reading, std::string_view bundleID,
                     const std::filesystem::path& package);
};

}  // namespace quellmark
