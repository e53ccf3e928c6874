#include "QuellmarkCore/downloads/ExtractError.hpp"

#include <utility>

namespace quellmark {

namespace {

const char* extractErrorSentence(ExtractErrorKind kind) {
    switch (kind) {
    case ExtractErrorKind::toolFailed: return "Unpacking the update failed.";
    case ExtractErrorKind::unsupportedFormat: return "The update's file format cannot be unpacked.";
    case ExtractErrorKind::noAppFound: return "No application was found in the update.";
    case ExtractErrorKind::licenseAgreementRequired: return "The disk image asks for a licence agreement.";
    case ExtractErrorKind::ambiguousBuild: return "The update holds several builds of the application.";
    }
    return "Unpacking the update failed.";
}

}  // namespace

ExtractError::ExtractError(ExtractErrorKind kind, std::string text)
    : KindedError(kind, extractErrorSentence(kind), text), text_(std::move(text)) {}

ExtractError ExtractError::toolFailed(std::string text) {
    return ExtractError(ExtractErrorKind::toolFailed, std::move(text));
}
ExtractError ExtractError::unsupportedFormat() { return ExtractError(ExtractErrorKind::unsupportedFormat, {}); }
ExtractError ExtractError::noAppFound() { return ExtractError(ExtractErrorKind::noAppFound, {}); }
ExtractError ExtractError::licenseAgreementRequired() {
    return ExtractError(ExtractErrorKind::licenseAgreementRequired, {});
}
ExtractError ExtractError::ambiguousBuild() { return ExtractError(ExtractErrorKind::ambiguousBuild, {}); }

void ExtractCancellationFlag::cancel() {
    std::lock_guard guard(lock_);
    flag_ = true;
}

bool ExtractCancellationFlag::isCancelled() const {
    std::lock_guard guard(lock_);
    return flag_;
}

ExtractCancellationTest ExtractCancellationFlag::test() const {
    return [this] { return isCancelled(); };
}

}  // namespace quellmark
