#include "QuellmarkCore/viewmodels/DigestPane.hpp"

namespace quellmark {

DigestPane::Empty DigestPane::empty(std::int64_t visibleRows, std::int64_t hiddenRows,
                                    bool searching, bool hasResult, bool scanning,
                                    bool scanFailed) {
    if (visibleRows != 0) {
        return Empty::none;
    }
    if (hiddenRows > 0) {
        return Empty::allHidden;
    }
    if (searching) {
        return Empty::noMatches;
    }
    if (hasResult && !scanning && !scanFailed) {
        return Empty::caughtUp;
    }
    return Empty::none;
}

DigestPane::Header DigestPane::header(bool scanFailed, bool running, bool scanning, bool hasResult,
                                      std::int64_t waiting, std::int64_t selected,
                                      std::int64_t picked) {
    if (scanFailed) {
        return Header::checkDidNotFinish;
    }
    if (running) {
        return Header::running;
    }
    if (scanning && !(waiting != 0 && hasResult)) {
        return Header::scanning;
    }
    if (picked > 0) {
        return Header::picked;
    }
    if (selected >= 2) {
        return Header::selection;
    }
    return Header::resting;
}

std::optional<DigestPane::CheckedClause> DigestPane::checkedClause(
    Header header, bool scanning, std::optional<Date> lastChecked) {
    switch (header) {
        case Header::checkDidNotFinish:
        case Header::running:
        case Header::scanning:
            return std::nullopt;
        case Header::picked:
        case Header::selection:
        case Header::resting:
            break;
    }
    if (scanning) {
        return CheckedClause::scanning();
    }
    return lastChecked ? CheckedClause::checked(*lastChecked) : CheckedClause::notCheckedYet();
}

std::optional<std::string> DigestPane::headerLine(const std::optional<std::string>& leading,
                                                  const std::optional<std::string>& then) {
    std::string line;
    for (const auto* part : {&leading, &then}) {
        if (!*part || (*part)->empty()) {
            continue;
        }
        if (!line.empty()) {
            line += lineSeparator;
        }
        line += **part;
    }
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

}  // namespace quellmark
