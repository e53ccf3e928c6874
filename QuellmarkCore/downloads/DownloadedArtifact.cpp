#include "QuellmarkCore/downloads/DownloadedArtifact.hpp"

namespace quellmark::shared_downloads {

std::string_view rawValue(Proof proof) noexcept {
    switch (proof) {
        case Proof::checksum: return "checksum";
        case Proof::signature: return "signature";
        case Proof::declaredSize: return "declaredSize";
        case Proof::servedSize: return "servedSize";
    }
    return "checksum";
}

std::optional<Proof> proofFromRawValue(std::string_view raw) noexcept {
    for (const auto proof :
         {Proof::checksum, Proof::signature, Proof::declaredSize, Proof::servedSize}) {
        if (rawValue(proof) == raw) {
            return proof;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark::shared_downloads
