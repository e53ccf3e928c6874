#pragma once
// The words of the announcement that applications became covered, shared by the in-app notice
// and the notification.
// Thread contract: pure functions; any thread.

#include <optional>
#include <string>
#include <vector>

namespace quellmark::NowCovered {

/// "Now covered".
std::string title();
/// "A can now be updated by Quellmark.", "A and B …", "A, B and 3 more …"; none without names.
std::optional<std::string> notificationBody(const std::vector<std::string>& names);

}  // namespace quellmark::NowCovered
