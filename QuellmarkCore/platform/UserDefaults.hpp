#pragma once
// Small window and interface state under short camel-case keys ("hasOnboarded", "textSize",
// "mainWindowFrame"), shared by the views and the core view models so both read the same keys.
// Settings the person chooses do not live here; they live in the preferences record.
//
// The file-backed store is one JSON object in "user-defaults.json" in the support folder. It is
// read once when the store is made and written atomically after every change, so a crash leaves
// the old or the new file. A file that cannot be read is moved aside, never overwritten.
//
// Reads are lenient: an absent key or a value of another type gives the caller's fallback.
//
// Thread contract: every member may be called from any thread; one mutex guards the values and
// another orders the file writes. `changed(key)` is emitted on the thread that made the change,
// after the value is stored and written and with no lock held, and only when the value differs.

#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Signal.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

class UserDefaults {
  public:
    /// The program's store in the support folder, made on first use.
    static std::shared_ptr<UserDefaults> standard();
    /// A store backed by `file` (missing: starts empty; unreadable: moved aside, starts empty).
    static std::shared_ptr<UserDefaults> atFile(std::filesystem::path file);
    /// A store that lives in memory only, for tests and previews.
    static std::shared_ptr<UserDefaults> inMemory();

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(std::string_view key) const;
    /// The stored value, or null when absent.
    json::Json value(std::string_view key) const;
    /// True or false, or a number other than zero.
    bool boolValue(std::string_view key, bool fallback = false) const;
    /// An integral number, or a finite one truncated; a boolean reads as 0 or 1.
    std::int64_t integerValue(std::string_view key, std::int64_t fallback = 0) const;
    double doubleValue(std::string_view key, double fallback = 0) const;
    std::optional<std::string> stringValue(std::string_view key) const;

    /// Stores any JSON value; null removes the key.
    void setValue(std::string_view key, const json::Json& value);
    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void remove(std::string_view key);

    /// Emitted after `key` took a different value (or was removed).
    Signal<>& changed(std::string_view key);

    /// The file behind the store; empty for an in-memory store.
    const std::optional<std::filesystem::path>& file() const noexcept { return file_; }

  private:
    explicit UserDefaults(std::optional<std::filesystem::path> file);
    void load();
    void persist();

    const std::optional<std::filesystem::path> file_;
    mutable std::mutex mutex_;            // guards values_ and signals_
    std::mutex writeMutex_;               // one file write at a time, each of the latest values
    std::unique_ptr<json::Json> values_;  // always an object
    std::map<std::string, std::unique_ptr<Signal<>>, std::less<>> signals_;
};

}  // namespace quellmark
