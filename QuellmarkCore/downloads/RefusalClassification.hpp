#pragma once
// Which failures of a download or an extraction are refusals of the release rather than ordinary
// failures: a download that fails the app's own updater's archive signature check, and one that
// cannot be opened or holds no app. A refusal is remembered for the app with the release's version;
// anything else stays a failure that the next run may overcome.
// Thread contract: a pure function; any thread.

#include <exception>
#include <optional>

#include "QuellmarkCore/install/ReleaseRefusal.hpp"

namespace quellmark {

/// `SignatureFailure` (whatever it says was served) and `DownloadError::signatureInvalid`:
/// `archiveSignature`. `ExtractError::unsupportedFormat`: `unsupportedFormat`;
/// `ExtractError::noAppFound`: `noAppInDownload`. Every other error: none.
std::optional<ReleaseRefusal> classifyRefusal(const std::exception& error);

}  // namespace quellmark
