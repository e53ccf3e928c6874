#pragma once
// Small builders for appcast items in the appcast source's tests.

#include "QuellmarkCore/sources/sparkle/AppcastFeed.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Items are written with designated initialisers naming only the fields a case is about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quellmark::testing {

inline Url url(std::string_view text) {
    return *Url::parse(text);
}

/// A download at "https://cdn.example.com/<file>".
inline AppcastEnclosure file(std::string_view name,
                             std::optional<std::string> architecture = std::nullopt,
                             std::optional<std::string> operatingSystem = std::nullopt) {
    AppcastEnclosure enclosure;
    enclosure.downloadURL = url("https://cdn.example.com/" + std::string(name));
    enclosure.architecture = std::move(architecture);
    enclosure.operatingSystem = std::move(operatingSystem);
    return enclosure;
}

/// The file name of a release's download, or "-" without one.
template <class Release>
std::string fileOf(const Release& release) {
    return release.downloadURL ? release.downloadURL->lastPathComponent() : "-";
}

inline AppcastFeed feedOf(std::vector<AppcastItem> items) {
    AppcastFeed feed;
    feed.items = std::move(items);
    return feed;
}

}  // namespace quellmark::testing
