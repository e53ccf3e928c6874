#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

CuratedFeedError CuratedFeedError::badSignature(std::string cause) {
    return CuratedFeedError(CuratedFeedErrorKind::badSignature,
                            tr("the catalogue's signature is missing or does not verify"),
                            std::move(cause));
}

CuratedFeedError CuratedFeedError::badRule(std::string cause) {
    return CuratedFeedError(CuratedFeedErrorKind::badRule,
                            tr("the catalogue's check does not fit what the vendor published"),
                            std::move(cause));
}

CuratedFeedError CuratedFeedError::notPublished(std::string cause) {
    return CuratedFeedError(CuratedFeedErrorKind::notPublished,
                            tr("the catalogue is not published"), std::move(cause));
}

}  // namespace quellmark
