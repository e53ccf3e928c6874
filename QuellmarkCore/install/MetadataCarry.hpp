#pragma once
// The outcome of putting a bundle's own file-system metadata (custom icon, Finder tags) on a
// copy, and its one log line. Carrying never fails an update: a failure is a reason, logged.
// Thread contract: a value; `log` writes through the thread-safe engine log.

#include <string>
#include <string_view>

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
};

}  // namespace quellmark
