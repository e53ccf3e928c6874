#include "QuellmarkCore/platform/SecretStore.hpp"

namespace quellmark {

SecretStore::~SecretStore() = default;

}  // namespace quellmark
