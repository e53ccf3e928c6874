#include "QuellmarkCore/sources/homebrew/CaskMatch.hpp"

namespace quellmark {

HomebrewCaskMatching::~HomebrewCaskMatching() = default;

}  // namespace quellmark
