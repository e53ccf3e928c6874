#pragma once
// The two sentences for an update the trust checks refused. They belong with the failure wording
// (which repeats them), but the install checks below it state refusals with them too.
//
// Thread contract: the sentences are made once, safely under concurrent first use; any thread.

#include <string>

namespace quellmark::trust_sentences {

/// "The update does not meet Quellmark's code signature or notarization requirements".
const std::string& replacementTrustFailure();
/// Gatekeeper alone refused the update; with `sameDeveloper`, the sentence adds that the update is
/// signed by the same developer as the installed copy.
std::string gatekeeperAloneRefused(bool sameDeveloper);

}  // namespace quellmark::trust_sentences
