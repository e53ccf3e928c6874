#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"

#include <utility>

namespace quellmark {

namespace {

std::string whatOf(const std::exception_ptr& error) {
    if (!error) {
        return "no error";
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "an error of an unknown kind";
    }
}

}  // namespace

PrivilegedSwapError::PrivilegedSwapError(PrivilegedSwapErrorKind kind, std::string message)
    : KindedError(kind,
                  message.empty() ? std::string(privilegedSwapErrorKindName(kind)) : message),
      message_(std::move(message)) {}

PrivilegedSwapError PrivilegedSwapError::invalidVersionBaseline(std::string message) {
    return PrivilegedSwapError(PrivilegedSwapErrorKind::invalidVersionBaseline, std::move(message));
}
PrivilegedSwapError PrivilegedSwapError::notAuthorized(std::string message) {
    return PrivilegedSwapError(PrivilegedSwapErrorKind::notAuthorized, std::move(message));
}
PrivilegedSwapError PrivilegedSwapError::scriptFailed(std::string message) {
    return PrivilegedSwapError(PrivilegedSwapErrorKind::scriptFailed, std::move(message));
}
PrivilegedSwapError PrivilegedSwapError::backupFailed(std::string message) {
    return PrivilegedSwapError(PrivilegedSwapErrorKind::backupFailed, std::move(message));
}
PrivilegedSwapError PrivilegedSwapError::cancelled() {
    return PrivilegedSwapError(PrivilegedSwapErrorKind::cancelled, {});
}
PrivilegedSwapError PrivilegedSwapError::unsignedPayload() {
    return PrivilegedSwapError(PrivilegedSwapErrorKind::unsignedPayload, {});
}

std::string_view privilegedSwapErrorKindName(PrivilegedSwapErrorKind kind) noexcept {
    switch (kind) {
        case PrivilegedSwapErrorKind::invalidVersionBaseline:
            return "invalidVersionBaseline";
        case PrivilegedSwapErrorKind::notAuthorized:
            return "notAuthorized";
        case PrivilegedSwapErrorKind::scriptFailed:
            return "scriptFailed";
        case PrivilegedSwapErrorKind::backupFailed:
            return "backupFailed";
        case PrivilegedSwapErrorKind::cancelled:
            return "cancelled";
        case PrivilegedSwapErrorKind::unsignedPayload:
            return "unsignedPayload";
    }
    return "unknown";
}

PrivilegedSwapEntryRefusal::PrivilegedSwapEntryRefusal(std::string bundleID,
                                                       std::exception_ptr error)
    : QuellmarkError(whatOf(error)), bundleID_(std::move(bundleID)), error_(std::move(error)) {}

}  // namespace quellmark
