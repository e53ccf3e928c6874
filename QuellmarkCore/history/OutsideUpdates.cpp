#include "QuellmarkCore/history/OutsideUpdates.hpp"

#include <filesystem>
#include <system_error>

namespace quellmark {

std::optional<Date> OutsideUpdates::bundleModified(const Url& bundle) {
    if (!bundle.isFileUrl()) {
        return std::nullopt;
    }
    std::error_code error;
    const auto written = std::filesystem::last_write_time(bundle.filePath(), error);
    if (error) {
        return std::nullopt;
    }
    return std::chrono::time_point_cast<Date::duration>(
        std::chrono::file_clock::to_sys(written));
}

}  // namespace quellmark
