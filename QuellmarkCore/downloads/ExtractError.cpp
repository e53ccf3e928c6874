#include "QuellmarkCore/downloads/ExtractError.hpp"

#include <utility>

namespace quellmark {

namespace {

// The case name, for the log: the person's wording comes from the failure wording.
const char* extractErrorName(ExtractErrorKind kind) {
    switch (kind) {
    case ExtractErrorKind::toolFailed: return "toolFailed";
    case ExtractErrorKind::unsupportedFormat: return "unsupportedFormat";
    case ExtractErrorKind::noAppFound: return "noAppFound";
    case ExtractErrorKind::licenseAgreementRequired: return "licenseAgreementRequired";
    case ExtractErrorKind::ambiguousBuild: return "ambiguousBuild";
    }
    return "toolFailed";
}

}  // namespace

ExtractError::ExtractError(ExtractErrorKind kind, std::string text)
    : KindedError(kind, extractErrorName(kind), text), text_(std::move(text)) {}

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
