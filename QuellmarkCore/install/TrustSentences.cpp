#include "QuellmarkCore/install/TrustSentences.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark::trust_sentences {

const std::string& replacementTrustFailure() {
    static const std::string sentence =
        tr("The update does not meet Quellmark's code signature or notarization requirements");
    return sentence;
}

std::string gatekeeperAloneRefused(bool sameDeveloper) {
    // Each form is translated whole: the clause changes the sentence's grammar in other languages.
    if (sameDeveloper) {
        return tr("Gatekeeper, the check macOS runs on downloaded apps, refused this update, although it is "
                  "signed by the same developer as your copy");
    }
    return tr("Gatekeeper, the check macOS runs on downloaded apps, refused this update");
}

}  // namespace quellmark::trust_sentences
