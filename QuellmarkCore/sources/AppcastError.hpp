#pragma once
// The one way reading a feed fails: the fetched data cannot be read as a feed.

#include "QuellmarkCore/support/Error.hpp"

#include <string>

namespace quellmark {

enum class AppcastErrorKind { malformed };

/// Thrown by the appcast parser for bytes that are no XML document (or hold no element), and by
/// the vendor JSON release service for a body that is no answer or yields no release. Errors of
/// the same kind compare equal; the cause only goes to the log.
class AppcastError : public KindedError<AppcastErrorKind> {
  public:
    static AppcastError malformed(std::string cause = {});

    friend bool operator==(const AppcastError& a, const AppcastError& b) noexcept {
        return a.kind() == b.kind();
    }

  private:
    using KindedError::KindedError;
};

}  // namespace quellmark

template <>
struct std::hash<quellmark::AppcastError> {
    std::size_t operator()(const quellmark::AppcastError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};
