#pragma once
// The three ways the appcast source fails apart from HTTP, transport and parse errors. Each one's
// `what()` is the fixed sentence the resolver shows for it.
//
// Thread contract: a plain error value; any thread.

#include "QuellmarkCore/support/Error.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace quellmark {

enum class SparkleSourceErrorKind {
    /// The feed had installable items, some were dropped, and none could be offered.
    noCompatibleItems,
    /// The feed is plain http and no https form of it could be formed or reached.
    insecureFeed,
    /// The feed address answered with an HTML page.
    webPageNotFeed,
};

/// Errors of the same kind compare equal; the cause only goes to the log.
class SparkleSourceError : public KindedError<SparkleSourceErrorKind> {
  public:
    static SparkleSourceError noCompatibleItems();
    static SparkleSourceError insecureFeed(std::string cause = {});
    static SparkleSourceError webPageNotFeed();

    friend bool operator==(const SparkleSourceError& a, const SparkleSourceError& b) noexcept {
        return a.kind() == b.kind();
    }

  private:
    using KindedError::KindedError;
};

}  // namespace quellmark

template <>
struct std::hash<quellmark::SparkleSourceError> {
    std::size_t operator()(const quellmark::SparkleSourceError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};
