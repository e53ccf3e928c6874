#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"

namespace quellmark::SingleAppRescan {

bool replaces(const std::optional<ScanResult::StoredStatus>& stored,
              const ScanResult::StoredStatus& fresh) {
    using Kind = ScanResult::StoredStatus::Kind;
    return !(fresh.kind == Kind::checkFailed && stored &&
             (stored->kind == Kind::upToDate || stored->kind == Kind::updateAvailable));
}

}  // namespace quellmark::SingleAppRescan
