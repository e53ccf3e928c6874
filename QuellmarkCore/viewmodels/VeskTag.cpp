#include "QuellmarkCore/viewmodels/VeskTag.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

std::string VeskTag::text() { return tr("Vesk"); }

std::string VeskTag::spoken() { return tr("Found by the Vesk"); }

std::string VeskTag::help() {
    return tr("This update was found by the Vesk.") + " " +
           tr("The Vesk adds about 50 apps a week that Quellmark cannot check by itself, each one "
              "found by hand and checked every night.");
}

bool VeskTag::shows(const ScanResult::StoredStatus& status) {
    return status.kind == ScanResult::StoredStatus::Kind::updateAvailable && status.update &&
           isVeskSourced(status.update->channel);
}

}  // namespace quellmark
