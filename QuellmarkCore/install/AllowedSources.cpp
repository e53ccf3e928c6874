#include "QuellmarkCore/install/AllowedSources.hpp"

#include "QuellmarkCore/platform/OtherAppPreferences.hpp"

#include <mutex>

namespace quellmark {
namespace {

std::optional<bool> boolean(const std::optional<plist::Value>& value) {
    if (!value || !value->is<bool>()) {
        return std::nullopt;
    }
    return *value->as<bool>();
}

AllowedSources::Managed readSystem(std::string_view key) {
    const auto forced = other_app_preferences::copyForcedValue(key, AllowedSources::kDomain);
    if (forced) {
        return {true, boolean(forced)};
    }
    return {false, boolean(other_app_preferences::copyValue(key, AllowedSources::kDomain,
                                                            other_app_preferences::User::current,
                                                            other_app_preferences::Host::any))};
}

std::mutex& readerMutex() {
    static std::mutex mutex;
    return mutex;
}

AllowedSources::Reader& readerOverride() {
    static AllowedSources::Reader reader;
    return reader;
}

}  // namespace

AllowedSources::Reader AllowedSources::systemReader() {
    std::lock_guard lock(readerMutex());
    if (readerOverride()) {
        return readerOverride();
    }
    return readSystem;
}

void AllowedSources::setSystemReaderForTesting(Reader reader) {
    std::lock_guard lock(readerMutex());
    readerOverride() = std::move(reader);
}

bool AllowedSources::restrictsToAppStore(const Reader& read) {
    const auto assessment = read("EnableAssessment");
    if (!assessment.isForced || assessment.value != true) {
        return false;
    }
    const auto identified = read("AllowIdentifiedDevelopers");
    return identified.isForced && identified.value == false;
}

}  // namespace quellmark
