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
#include <functional>
#include <optional>
#include <string>
#include <utility>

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

namespace detail {
// Fills the owner's state from the document, when the file holds one.
void loadStoredState(std::optional<JsonStoreFile>& file,
                     const std::function<void(const nlohmann::json&)>& decode);
// Writes the document; a failure is logged as "<what> kept in memory only".
void saveStoredState(std::optional<JsonStoreFile>& file,
                     const std::function<nlohmann::json()>& encode, const std::string& what);
}  // namespace detail

/// A small store's state: kept in memory and, when a file is given, in that file, read at first
/// use through `decode` (leniently: it drops what does not read) and written whole through
/// `encode` after each change. A write that fails is logged and the state lives on in memory.
/// Thread contract: not synchronised; the owning store calls it under its own lock.
template <class State>
class StoredState {
  public:
    using Decode = std::function<void(const nlohmann::json&, State&)>;
    using Encode = std::function<nlohmann::json(const State&)>;

    /// `what` names the state in the log ("staged-rollout sightings").
    StoredState(std::optional<std::filesystem::path> path, std::uintmax_t maxBytes,
                std::string what, Decode decode, Encode encode)
        : what_(std::move(what)), decode_(std::move(decode)), encode_(std::move(encode)) {
        if (path) {
            file_.emplace(std::move(*path), maxBytes);
        }
    }

    /// The state, read from the file at the first call.
    State& value() {
        if (!loaded_) {
            loaded_.emplace();
            detail::loadStoredState(file_,
                                    [this](const auto& document) { decode_(document, *loaded_); });
        }
        return *loaded_;
    }

    /// Writes the state as it stands to the file, if there is one.
    void write() {
        detail::saveStoredState(
            file_, [this] { return encode_(value()); }, what_);
    }

  private:
    std::string what_;
    Decode decode_;
    Encode encode_;
    std::optional<JsonStoreFile> file_;  // absent: memory only
    std::optional<State> loaded_;        // absent until first use
};

}  // namespace quellmark
