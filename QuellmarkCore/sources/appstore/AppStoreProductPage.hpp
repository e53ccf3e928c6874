#pragma once
// An application's page on the App Store web site, read for what the store says of its Mac
// edition. The page carries, in the script element whose id is "serialized-server-data", a JSON
// document with the product's platforms, bundle identifier, version history and compatibility rows
// (one per kind of device, each with a requirement sentence). `parse` answers the newest Mac
// release; `namesMac` whether rows that name the iPhone or the iPad name the Mac too.
//
// Pages come from outside: one over 8 MiB is not read, the element is searched under a time
// limit, and any misfit gives no answer (the caller cannot tell the causes apart). No network, no
// state, no log.
//
// Thread contract: pure functions; any thread, at the same time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

class AppStoreProductPage {
  public:
    AppStoreProductPage() = delete;

    /// The largest page that is read.
    static constexpr std::size_t kMaxPageBytes = 8'388'608;

    /// The newest release of the Mac edition.
    struct Release {
        /// Digit groups joined by dots.
        std::string version{};
        /// The minimum macOS named in the Mac compatibility row, dotted digits.
        std::string minimumOS{};
        std::optional<std::string> notes{};
        /// The Mac row names an Apple M-series chip.
        bool needsAppleSilicon = false;
        std::optional<std::int64_t> releaseID{};
        std::optional<Date> releasedAt{};

        friend bool operator==(const Release&, const Release&) = default;
    };

    /// The embedded document as `parse` reads it (keys not listed are ignored).
    struct Document {
        struct Intent {
            /// The store identifier as text.
            std::string id{};
            std::optional<std::string> platform{};
            /// The region code, such as "us".
            std::string storefront{};
        };
        /// A release identifier: a number or a decimal text, counting only from 1 up.
        struct ReleaseNumber {
            std::optional<std::int64_t> value{};
        };
        struct Version {
            std::string primarySubtitle{};
            std::optional<std::string> text{};
            /// A value that is not a text reads as absent.
            std::optional<std::string> secondarySubtitle{};
        };
        struct HistoryShelf {
            std::vector<Version> items{};
        };
        /// One compatibility row; never fails to read.
        struct Compatibility {
            std::optional<std::string> heading{};
            std::optional<std::string> text{};

            struct Row {
                std::string heading{};
                std::string text{};
                friend bool operator==(const Row&, const Row&) = default;
            };
            /// A row written as marked-up text: a first line (the heading, "**" marks allowed
            /// around it) and the rest.
            static std::optional<Row> markdownRow(std::string_view raw);
        };
        struct Information {
            std::vector<Compatibility> items{};
        };
        struct Product {
            std::vector<std::string> appPlatforms{};
            /// lockup.bundleId
            std::string bundleId{};
            /// shelfMapping.mostRecentVersion.seeAllAction.pageData.shelves
            std::vector<HistoryShelf> history{};
            /// shelfMapping.information.items
            std::vector<Information> information{};
            std::optional<ReleaseNumber> externalVersionIdentifier{};
        };
        struct Entry {
            Intent intent{};
            Product data{};
        };
        std::vector<Entry> data{};
    };

    /// The same tree reduced to what `namesMac` needs: a page without a version history reads.
    struct DeviceDocument {
        struct Product {
            std::string bundleId{};
            std::vector<Document::Information> information{};
        };
        struct Entry {
            Document::Intent intent{};
            Product data{};
        };
        std::vector<Entry> data{};
    };

    /// The newest Mac release of the first entry for `storeID` in `region` (an entry naming no
    /// platform counts only when `macOnly`), when that entry lists the Mac, is for `bundleID`
    /// (any letter case) and has a Mac compatibility row naming a minimum macOS.
    static std::optional<Release> parse(std::string_view page, std::string_view bundleID,
                                        std::int64_t storeID, std::string_view region,
                                        bool macOnly);
    /// Whether the compatibility rows of the Mac entry for `storeID` in `region`, where they name
    /// the iPhone or the iPad, name the Mac too; nothing when the page cannot tell.
    static std::optional<bool> namesMac(std::string_view page, std::string_view bundleID,
                                        std::int64_t storeID, std::string_view region);
    /// "Tue Mar 04 2025 10:15:00 GMT-0800 (Pacific Standard Time)": the zone name in parentheses
    /// is dropped and the offset decides the instant.
    static std::optional<Date> releaseDate(const std::optional<std::string>& text);
};

}  // namespace quellmark
