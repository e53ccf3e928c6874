#pragma once
// What a download address said about the file it served, in HTTP's terms for telling one file
// from another. Kept as evidence inside refusal records.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

struct ServedFile {
    std::optional<std::int64_t> contentLength;
    std::optional<std::string> lastModified;  // the header value as sent
    std::optional<std::string> etag;          // as sent, quotes and weak prefix included
    std::optional<Url> finalURL;              // after redirects

    /// Exact field-by-field equality: an empty text is not equal to an absent one.
    friend bool operator==(const ServedFile&, const ServedFile&) = default;
};

/// What asking a download address now gave: the file it serves, or nothing that can be relied on.
struct ServedFileProbe {
    /// Absent: unreachable (no https form, a transport error, not a success, not ending on https).
    std::optional<ServedFile> served;

    static ServedFileProbe answered(ServedFile file) { return {std::move(file)}; }
    static ServedFileProbe unreachable() { return {}; }
    bool isAnswered() const noexcept { return served.has_value(); }

    friend bool operator==(const ServedFileProbe&, const ServedFileProbe&) = default;
};

/// JSON: the field names as keys, each written only when present. A missing key or null reads as
/// absent; a value of the wrong type throws JsonDecodeError.
void to_json(nlohmann::json& j, const ServedFile& file);
void from_json(const nlohmann::json& j, ServedFile& file);

}  // namespace quellmark
