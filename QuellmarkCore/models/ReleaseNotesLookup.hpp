#pragma once
// What is known of one release's notes outside its release record: the identity of the notes of
// one release, and the state of a lookup of them. The history's rows read both to decide which
// notes to show and whether to ask for them.
// Thread contract: plain values; any thread.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace quellmark {

/// The notes of one release of one application.
struct ReleaseNotesKey {
    std::string appID;
    std::string version;
    std::optional<std::string> build;

    friend bool operator==(const ReleaseNotesKey&, const ReleaseNotesKey&) = default;
};

/// The state of a lookup of release notes: found with their text, still looking, or not found.
/// An absent `std::optional<FetchedNotes>` means no lookup is known.
struct FetchedNotes {
    enum class Kind { found, looking, notFound };

    Kind kind = Kind::notFound;
    std::string text;  // only for `found`

    static FetchedNotes found(std::string text) { return {Kind::found, std::move(text)}; }
    static FetchedNotes looking() { return {Kind::looking, {}}; }
    static FetchedNotes notFound() { return {Kind::notFound, {}}; }

    friend bool operator==(const FetchedNotes&, const FetchedNotes&) = default;
};

}  // namespace quellmark

template <>
struct std::hash<quellmark::ReleaseNotesKey> {
    std::size_t operator()(const quellmark::ReleaseNotesKey& key) const noexcept {
        std::size_t seed = std::hash<std::string>{}(key.appID);
        const auto mix = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        mix(std::hash<std::string>{}(key.version));
        mix(key.build ? std::hash<std::string>{}(*key.build) + 1 : 0);
        return seed;
    }
};
