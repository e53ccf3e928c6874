#pragma once
// Every server and country the program has ever reached, kept in "connections-all-time.json",
// with its texts and the faint map dots of countries reached only by earlier checks; and the
// newest generation written to each of the connection log's files.
//
// The file is compact JSON {"servers": [...], "countries": [...]}, each array sorted ascending
// by plain text comparison. Reading: a missing array reads as empty, duplicates collapse, a value
// of the wrong type makes the whole file unreadable.
//
// Thread contract: values; the connection log changes its tally only under its lock.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/connections/ConnectionSummary.hpp"
#include "QuellmarkCore/connections/LandMask.hpp"

namespace quellmark {

struct ConnectionTally {
    /// The most hosts kept, so the file stays bounded however long the program runs.
    static constexpr std::size_t serverLimit = 10'000;

    std::set<std::string> servers;
    std::set<std::string> countries;

    bool isEmpty() const noexcept { return servers.empty() && countries.empty(); }

    /// Takes in a summary's hosts, in summary order while fewer than `serverLimit` are held,
    /// and all its country codes.
    void add(const ConnectionSummary& summary);
    /// Takes in another tally's hosts (in ascending order, within the limit) and countries.
    void merge(const ConnectionTally& other);

    /// "12 servers in 3 countries"; without the countries part when there is none.
    std::string headline() const;
    /// "All time: 12 servers in 3 countries".
    std::string allTimeLine() const;
    /// The tally's countries that have a map point, less those of `besides`, in code order.
    std::vector<ConnectionSummary::FaintDot> faintDots(const ConnectionSummary* besides,
                                                       const LandMask& mask) const;

    /// The file's text.
    std::string json() const;
    /// None when the text is not a tally.
    static std::optional<ConnectionTally> fromJson(std::string_view text);

    friend bool operator==(const ConnectionTally&, const ConnectionTally&) = default;
};

void to_json(nlohmann::json& j, const ConnectionTally& tally);
/// Throws JsonDecodeError for a tally that does not read.
void from_json(const nlohmann::json& j, ConnectionTally& tally);

/// The newest generation written to each file: a slower, older publish never overwrites what a
/// newer one wrote.
struct LatestWrites {
    std::map<std::filesystem::path, std::int64_t> latest;

    /// Whether a write of `generation` to `file` goes ahead; when it does, it is remembered.
    bool admits(const std::filesystem::path& file, std::int64_t generation);
};

}  // namespace quellmark
