#pragma once
// What a download address said about the file it served, in HTTP's terms for telling one file
// from another. Kept as evidence inside refusal records, and held against a fresh answer of the
// address to tell whether it still serves the same file.
//
// A date or entity tag counts as a validator only when it is not empty: an empty header told us
// nothing. Equality alone tells an empty text from an absent one.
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

    /// The record says anything by which the file could be told again: a length (whatever its
    /// value), a date or an entity tag.
    bool namesTheFile() const;
    /// No validator known on both sides disagrees, and at least one agrees. Symmetric.
    bool stillDescribes(const ServedFile& other) const;
    /// The same final address, nothing contradicting, and a date or an entity tag that agrees. A
    /// matching length alone never makes two answers the same file.
    bool isSameFileByValidators(const ServedFile& other) const;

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
