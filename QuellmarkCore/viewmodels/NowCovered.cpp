#include "QuellmarkCore/viewmodels/NowCovered.hpp"

#include <cstdint>

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark::NowCovered {

std::string title() {
    return tr("Now covered");
}

std::optional<std::string> notificationBody(const std::vector<std::string>& names) {
    switch (names.size()) {
        case 0:
            return std::nullopt;
        case 1:
            return wording::filled("%@ can now be updated by Quellmark.", {names[0]});
        case 2:
            return wording::filled("%@ and %@ can now be updated by Quellmark.",
                                   {names[0], names[1]});
        default:
            return wording::filled(
                "%@, %@ and %lld more can now be updated by Quellmark.",
                {names[0], names[1], static_cast<std::int64_t>(names.size() - 2)});
    }
}

}  // namespace quellmark::NowCovered
