#include "QuellmarkCore/history/FinishedRunClick.hpp"

namespace quellmark {

FinishedRunClick FinishedRunClick::destination(const std::optional<std::string>& failedApp,
                                               bool leadsToHistory, bool pressedOpen) {
    if (failedApp) {
        return failure(*failedApp);
    }
    if (leadsToHistory && !pressedOpen) {
        return automaticHistory();
    }
    return updates();
}

}  // namespace quellmark
