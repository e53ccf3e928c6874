// Which download and extraction failures refuse the release for good.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/downloads/RefusalClassification.hpp"

namespace quellmark {
namespace {

std::optional<ReleaseRefusal> classifiedThrow(const std::function<void()>& fail) {
    try {
        fail();
    } catch (const std::exception& error) {
        return classifyRefusal(error);
    }
    ADD_FAILURE() << "nothing was thrown";
    return std::nullopt;
}

TEST(RefusalClassification, OnlySignatureFormatAndMissingAppRefuse) {
    using K = DownloadErrorKind;
    struct Case {
        std::string name;
        std::function<void()> fail;
        std::optional<ReleaseRefusal> expected;
    };
    const ServedFile served{1024, std::nullopt, "\"v2\"", Url::parse("https://a.example.com/x")};
    std::vector<Case> cases = {
        {"signature failure with served evidence", [&] { throw SignatureFailure(served); },
         ReleaseRefusal::archiveSignature},
        {"signature failure without", [] { throw SignatureFailure(std::nullopt); },
         ReleaseRefusal::archiveSignature},
        {"signatureInvalid", [] { throw DownloadError::plain(K::signatureInvalid); },
         ReleaseRefusal::archiveSignature},
        {"unsupportedFormat", [] { throw ExtractError::unsupportedFormat(); },
         ReleaseRefusal::unsupportedFormat},
        {"noAppFound", [] { throw ExtractError::noAppFound(); }, ReleaseRefusal::noAppInDownload},
        {"toolFailed", [] { throw ExtractError::toolFailed("hdiutil: attach failed"); },
         std::nullopt},
        {"licenseAgreementRequired", [] { throw ExtractError::licenseAgreementRequired(); },
         std::nullopt},
        {"ambiguousBuild", [] { throw ExtractError::ambiguousBuild(); }, std::nullopt},
        {"insecureTransport", [] { throw DownloadError::insecureTransport("a.example.com", true); },
         std::nullopt},
        {"badStatus", [] { throw DownloadError::badStatus(404); }, std::nullopt},
        {"another error", [] { throw std::runtime_error("disk on fire"); }, std::nullopt},
    };
    for (const auto kind : {K::noDownloadURL, K::unsafeResponse, K::checksumMismatch,
                            K::missingIntegrity, K::insufficientDiskSpace}) {
        cases.push_back({std::string(downloadErrorKindName(kind)),
                         [kind] { throw DownloadError::plain(kind); }, std::nullopt});
    }
    for (const auto& c : cases) {
        EXPECT_EQ(classifiedThrow(c.fail), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quellmark
