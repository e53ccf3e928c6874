#include "QuellmarkCore/security/reports/SecurityPass.hpp"

namespace quellmark {

SecurityPass SecurityPass::of(const ScanResult& scan) {
    SecurityPass pass{scan.scannedAt, {}, scan.homebrew};
    pass.subjects.reserve(scan.statuses.size());
    for (const auto& status : scan.statuses)
        pass.subjects.push_back(SecuritySubject{status});
    return pass;
}

}  // namespace quellmark
