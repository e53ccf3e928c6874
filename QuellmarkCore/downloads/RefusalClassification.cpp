#include "QuellmarkCore/downloads/RefusalClassification.hpp"

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"

namespace quellmark {

std::optional<ReleaseRefusal> classifyRefusal(const std::exception& error) {
    if (dynamic_cast<const SignatureFailure*>(&error) != nullptr) {
        return ReleaseRefusal::archiveSignature;
    }
    if (const auto* extract = dynamic_cast<const ExtractError*>(&error)) {
        switch (extract->kind()) {
            case ExtractErrorKind::unsupportedFormat:
                return ReleaseRefusal::unsupportedFormat;
            case ExtractErrorKind::noAppFound:
                return ReleaseRefusal::noAppInDownload;
            case ExtractErrorKind::toolFailed:
            case ExtractErrorKind::licenseAgreementRequired:
            case ExtractErrorKind::ambiguousBuild:
                return std::nullopt;
        }
        return std::nullopt;
    }
    if (const auto* download = dynamic_cast<const DownloadError*>(&error)) {
        if (download->kind() == DownloadErrorKind::signatureInvalid) {
            return ReleaseRefusal::archiveSignature;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
