#pragma once
// One small JSON document that the program owns (a map of floors, sightings, first-seen dates):
// read once, written whole and atomically.
//
// A file that exists but cannot be read or is not a JSON object is never overwritten by what the
// program starts with instead: it stays where it is until the first write, which moves it aside
// (with a dated name) before the new document takes its place. Failures to write are the
// caller's to report; the document then lives in memory only.
//
// Thread contract: not synchronised; the owning store calls it under its own lock.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quellmark {

class JsonStoreFile {
  public:
    explicit JsonStoreFile(std::filesystem::path path,
                           std::uintmax_t maxBytes = 16u * 1024u * 1024u);

    const std::filesystem::path& path() const noexcept { return path_; }

    /// The document when the file exists and holds a JSON object; nullopt when it is missing or
    /// unreadable (an unreadable one is remembered and set aside at the next write).
    std::optional<nlohmann::json> readObject();

    /// Replaces the file with `document`. Throws `FileError` when it cannot be written.
    void write(const nlohmann::json& document);

  private:
    std::filesystem::path path_;
    std::uintmax_t maxBytes_;
    bool unreadableFileLeft_ = false;
};

}  // namespace quellmark
