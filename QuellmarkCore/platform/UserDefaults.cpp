#include "QuellmarkCore/platform/UserDefaults.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace quellmark {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 8u * 1024u * 1024u;
constexpr std::string_view kFileName = "user-defaults.json";

Log& log() {
    return Log::category("defaults");
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    static std::shared_ptr<UserDefaults> shared = atFile(paths::applicationSupport() / kFileName);
    return shared;
}

std::shared_ptr<UserDefaults> UserDefaults::atFile(std::filesystem::path file) {
    std::shared_ptr<UserDefaults> defaults(new UserDefaults(std::move(file)));
    defaults->load();
    return defaults;
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::shared_ptr<UserDefaults>(new UserDefaults(std::nullopt));
}

UserDefaults::UserDefaults(std::optional<std::filesystem::path> file)
    : file_(std::move(file)), values_(std::make_unique<json::Json>(json::Json::object())) {}

UserDefaults::~UserDefaults() = default;

void UserDefaults::load() {
    std::error_code error;
    if (!std::filesystem::exists(*file_, error)) {
        return;
    }
    std::optional<json::Json> parsed;
    try {
        parsed = json::parse(readFile(*file_, kMaxFileBytes));
    } catch (const QuellmarkError& failure) {
        log().error("could not read the defaults file: {} {}", failure.what(), failure.cause());
    }
    if (parsed && parsed->is_object()) {
        *values_ = std::move(*parsed);
        return;
    }
    // Whatever is there stays for the person to recover; the store starts empty beside it.
    try {
        const auto aside = moveAside(*file_);
        log().error("the defaults file was unreadable and was moved to {}", aside.string());
    } catch (const QuellmarkError& failure) {
        log().error("could not move the unreadable defaults file aside: {}", failure.what());
    }
}

void UserDefaults::persist() {
    if (!file_) {
        return;
    }
    std::lock_guard writing(writeMutex_);
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text = json::dumpPretty(*values_);
    }
    try {
        writeFileAtomically(*file_, text);
    } catch (const QuellmarkError& failure) {
        // The value stays in memory for this run; the old file is intact.
        log().error("could not write the defaults file: {} {}", failure.what(), failure.cause());
    }
}

bool UserDefaults::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_->contains(key);
}

json::Json UserDefaults::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_->find(key);
    return it == values_->end() ? json::Json() : *it;
}

bool UserDefaults::boolValue(std::string_view key, bool fallback) const {
    const json::Json v = value(key);
    if (v.is_boolean()) {
        return v.get<bool>();
    }
    if (v.is_number()) {
        return v.get<double>() != 0;
    }
    return fallback;
}

std::int64_t UserDefaults::integerValue(std::string_view key, std::int64_t fallback) const {
    const json::Json v = value(key);
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(u)
                   : fallback;
    }
    if (v.is_number_integer()) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 itself is out of range, so the upper bound is exclusive.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
        return fallback;
    }
    if (v.is_boolean()) {
        return v.get<bool>() ? 1 : 0;
    }
    return fallback;
}

double UserDefaults::doubleValue(std::string_view key, double fallback) const {
    const json::Json v = value(key);
    if (v.is_number()) {
        return v.get<double>();
    }
    if (v.is_boolean()) {
        return v.get<bool>() ? 1 : 0;
    }
    return fallback;
}

std::optional<std::string> UserDefaults::stringValue(std::string_view key) const {
    const json::Json v = value(key);
    if (v.is_string()) {
        return v.get<std::string>();
    }
    return std::nullopt;
}

void UserDefaults::setValue(std::string_view key, const json::Json& newValue) {
    {
        std::lock_guard lock(mutex_);
        const auto it = values_->find(key);
        if (newValue.is_null()) {
            if (it == values_->end()) {
                return;
            }
            values_->erase(it);
        } else {
            if (it != values_->end() && *it == newValue) {
                return;
            }
            (*values_)[std::string(key)] = newValue;
        }
    }
    persist();
    changed(key).emit();
}

void UserDefaults::setBool(std::string_view key, bool v) {
    setValue(key, json::Json(v));
}

void UserDefaults::setInteger(std::string_view key, std::int64_t v) {
    setValue(key, json::Json(v));
}

void UserDefaults::setDouble(std::string_view key, double v) {
    // JSON has no place for NaN or infinities; they would be written as null and lost.
    if (!std::isfinite(v)) {
        log().error("refused to store a non-finite number under {}", std::string(key));
        return;
    }
    setValue(key, json::Json(v));
}

void UserDefaults::setString(std::string_view key, std::string_view v) {
    setValue(key, json::Json(std::string(v)));
}

void UserDefaults::remove(std::string_view key) {
    setValue(key, json::Json());
}

Signal<>& UserDefaults::changed(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = signals_.find(key);
    if (it == signals_.end()) {
        it = signals_.emplace(std::string(key), std::make_unique<Signal<>>()).first;
    }
    return *it->second;
}

}  // namespace quellmark
