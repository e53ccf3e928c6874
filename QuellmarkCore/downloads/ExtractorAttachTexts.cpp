// How a failed disk image attach reads: a licence prompt, a busy service or a refused mount.

#include "QuellmarkCore/downloads/Extractor.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace {

bool attachTextHas(const std::string& lower, std::string_view needle) {
    return lower.find(needle) != std::string::npos;
}

}  // namespace

bool Extractor::requiresLicenseAgreement(std::string_view failureText) {
    const std::string lower = unicode::lowercased(failureText);
    return attachTextHas(lower, "attach canceled") || attachTextHas(lower, "attach cancelled") ||
           (attachTextHas(lower, "software license agreement") && attachTextHas(lower, "agree y/n")) ||
           attachTextHas(lower, "license agreement has not been agreed");
}

bool Extractor::isTransientAttachFailure(std::string_view failureText) {
    if (requiresLicenseAgreement(failureText)) return false;
    const std::string lower = unicode::lowercased(failureText);
    return attachTextHas(lower, "resource temporarily unavailable") || attachTextHas(lower, "resource busy");
}

bool Extractor::isRefusedMount(std::string_view failureText) {
    const std::string lower = unicode::lowercased(failureText);
    return attachTextHas(lower, "no mountable file systems") &&
           failureText.find(refusedMountNote) != std::string_view::npos;
}

}  // namespace quellmark
