#pragma once
// The outcome of putting a bundle's own file-system metadata (custom icon, Finder tags) on a
// copy, and its one log line. Carrying never fails an update: a failure is a reason, logged.
// Thread contract: a value; `log` writes through the thread-safe engine log.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark {

struct MetadataCarry {
    enum class Outcome { failed, nothing, carried };
    Outcome outcome = Outcome::nothing;
    /// A lower-case reason; only for `failed`.
    std::string reason;

    static MetadataCarry failed(std::string reason) { return {Outcome::failed, std::move(reason)}; }
    static MetadataCarry nothing() { return {Outcome::nothing, {}}; }
    static MetadataCarry carried() { return {Outcome::carried, {}}; }

    /// "<what> kept on <name>" at the default level, "<what> could not be kept on <name>:
    /// <reason>" at error level; nothing for `nothing`.
    void log(std::string_view what, std::string_view name) const;

    friend bool operator==(const MetadataCarry&, const MetadataCarry&) = default;

    /// `put(saved, app)` for each kept pair in order, each outcome logged as `what` under the
    /// app's folder name.
    template <class Saved, class Put>
    static std::vector<MetadataCarry> putBackEach(
        const std::vector<std::pair<std::filesystem::path, Saved>>& kept, Put put,
        std::string_view what) {
        std::vector<MetadataCarry> outcomes;
        outcomes.reserve(kept.size());
        for (const auto& [app, saved] : kept) {
            outcomes.push_back(put(saved, app));
            outcomes.back().log(what, app.filename().string());
        }
        return outcomes;
    }
};

}  // namespace quellmark
