#include "QuellmarkCore/engine/PackageReview.hpp"

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

bool PackageReview::isPackage(const std::optional<Url>& address) {
    return address && unicode::lowercased(address->pathExtension()) == "pkg";
}

std::string PackageReview::rowLine() { return tr("Opens for your review before it installs"); }

std::string PackageReview::queuedLine() {
    return tr("Opens for your review after the package before it");
}

std::string PackageReview::actionHelp() {
    return tr("Quellmark checks the package, then opens it for your review and watches for the "
              "new version to land");
}

}  // namespace quellmark
