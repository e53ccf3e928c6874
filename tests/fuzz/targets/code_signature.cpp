// Code-signature blobs in any executable, and the CMS message inside: a signature state for every
// file (nothing thrown), an identifier only for a signed one, and embedded content no larger than
// the message that carries it.

#include "QuellmarkCore/platform/CmsContent.hpp"
#include "QuellmarkCore/platform/StaticCodeSignature.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(code_signature) {
    withinLinearTime(data.size(), [&] {
        if (const auto content = cms::embeddedContent(data)) {
            check(content->size() <= data.size(), "CMS content larger than its message");
        }
        const auto path = writeScratch("signed", data);
        StaticCodeSignature signature;
        try {
            signature = StaticCodeSignatureReader::shared().readExecutable(path);
        } catch (const std::exception& error) {
            fail(std::string("reading a signature threw: ") + error.what());
        }
        if (signature.state != StaticCodeSignature::State::signed_) {
            check(signature.certificates.empty(), "certificates without a signature");
        }
        check(signature.trust != SignatureTrust::anchored,
              "a signature anchored without any anchor given");
    });
}

}  // namespace quellmark::fuzz
