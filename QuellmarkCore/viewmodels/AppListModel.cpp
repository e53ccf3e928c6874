#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::string AppListModel::versionFirst(std::string_view sentence, std::string_view installed) {
    std::string version = unicode::trimWhitespace(installed);
    if (version.empty()) {
        return std::string(sentence);
    }
    version += " \u00B7 ";
    version += sentence;
    return version;
}

}  // namespace quellmark
