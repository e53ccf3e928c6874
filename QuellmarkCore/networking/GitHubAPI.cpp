#include "QuellmarkCore/networking/GitHubAPI.hpp"

#include "QuellmarkCore/networking/Digest.hpp"

namespace quellmark::gitHubAPI {

std::string tokenFingerprint(std::string_view token) {
    return sha256Hex(token);
}

}  // namespace quellmark::gitHubAPI
