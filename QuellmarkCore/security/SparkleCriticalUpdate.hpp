#pragma once
// A feed's mark that a release is critical, for every installed version or below one.
//
// A plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct SparkleCriticalUpdate {
    /// Absent: critical for every installed version; present: for installed versions below it.
    std::optional<std::string> beforeVersion;

    /// At most 80 characters of dot-separated decimal numbers and nothing else; a marker whose
    /// version fails this is dropped by the appcast parser.
    static bool validVersion(std::string_view text);

    friend bool operator==(const SparkleCriticalUpdate&, const SparkleCriticalUpdate&) = default;
};

/// JSON: {"beforeVersion": text}, the key left out when absent.
void to_json(nlohmann::json& j, const SparkleCriticalUpdate& value);
void from_json(const nlohmann::json& j, SparkleCriticalUpdate& value);

}  // namespace quellmark
