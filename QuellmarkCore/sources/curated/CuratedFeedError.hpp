#pragma once
// The failures of the maker's signed catalogue documents that callers tell apart by kind: a
// signature that is missing or does not verify, a check rule that cannot be applied to what was
// fetched, and a document that is not published at all.
//
// Thread contract: a plain error value; any thread.

#include "QuellmarkCore/support/Error.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace quellmark {

enum class CuratedFeedErrorKind { badSignature, badRule, notPublished };

/// Errors of the same kind compare equal; the cause only goes to the log.
class CuratedFeedError : public KindedError<CuratedFeedErrorKind> {
  public:
    static CuratedFeedError badSignature(std::string cause = {});
    static CuratedFeedError badRule(std::string cause = {});
    static CuratedFeedError notPublished(std::string cause = {});

    friend bool operator==(const CuratedFeedError& a, const CuratedFeedError& b) noexcept {
        return a.kind() == b.kind();
    }

  private:
    using KindedError::KindedError;
};

}  // namespace quellmark

template <>
struct std::hash<quellmark::CuratedFeedError> {
    std::size_t operator()(const quellmark::CuratedFeedError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.kind()));
    }
};
