#pragma once
// The page an application's row offers in place of an install that was refused: mostly the
// release's own download, but a page about the release when the download itself is the wrong
// thing to hand out (it held another app, or no app at all).
// Thread contract: a pure function; any thread.

#include <optional>

#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

/// For `differentApp` and `noAppInDownload`: on the `github` channel the release notes (the
/// release's page), the manual page, then the home page; on any other channel the manual page,
/// the home page, then the release notes; the download address when none is known. For every
/// other refusal the download address, which may be absent.
std::optional<Url> downloadPage(ReleaseRefusal refusal, const RemoteRelease& release,
                                UpdateChannel channel);

}  // namespace quellmark
