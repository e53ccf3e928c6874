#include "QuellmarkCore/sources/SparkleSourceError.hpp"

#include "QuellmarkCore/sources/ReasonSentences.hpp"

namespace quellmark {

SparkleSourceError SparkleSourceError::noCompatibleItems() {
    return SparkleSourceError(SparkleSourceErrorKind::noCompatibleItems,
                              ReasonSentences::sparkleNoCompatibleItems());
}

SparkleSourceError SparkleSourceError::insecureFeed(std::string cause) {
    return SparkleSourceError(SparkleSourceErrorKind::insecureFeed,
                              ReasonSentences::sparkleInsecureFeed(), std::move(cause));
}

SparkleSourceError SparkleSourceError::webPageNotFeed() {
    return SparkleSourceError(SparkleSourceErrorKind::webPageNotFeed,
                              ReasonSentences::feedIsWebPage());
}

}  // namespace quellmark
