#include "QuellmarkCore/sources/AppcastError.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

AppcastError AppcastError::malformed(std::string cause) {
    return AppcastError(AppcastErrorKind::malformed, tr("the feed could not be read"),
                        std::move(cause));
}

}  // namespace quellmark
