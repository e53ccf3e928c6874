#pragma once
// One downloadable file of an appcast release.
//
// A plain value: copied freely, compared field by field, safe on any thread.

#include "QuellmarkCore/support/Url.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quellmark {

struct AppcastEnclosure {
    /// The "url" attribute resolved against the feed address; absent when missing or no URL.
    std::optional<Url> downloadURL;
    /// The EdDSA signature as the feed writes it, neither decoded nor checked here.
    std::optional<std::string> edSignature;
    /// The "length" attribute when it is a decimal integer.
    std::optional<std::int64_t> fileSizeBytes;
    /// Lower-cased processor architecture the file is for.
    std::optional<std::string> architecture;
    /// Lower-cased operating system the file is for.
    std::optional<std::string> operatingSystem;
    /// The file's SHA-256 digest where a source supplies one; appcasts never do.
    std::optional<std::string> sha256;

    friend bool operator==(const AppcastEnclosure&, const AppcastEnclosure&) = default;
};

}  // namespace quellmark
