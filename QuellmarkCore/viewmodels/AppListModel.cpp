#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include "QuellmarkCore/versions/VersionText.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace vt = versiontext;

std::string AppListModel::versionFirst(std::string_view sentence, std::string_view installed) {
    std::string version = unicode::trimWhitespace(installed);
    if (version.empty()) {
        return std::string(sentence);
    }
    version += " \u00B7 ";
    version += sentence;
    return version;
}

std::string AppListModel::selfUpdatingRowSentence(std::string_view latest,
                                                  std::string_view installed) {
    const auto sentence =
        vt::fillIn(tr("Updates itself, latest {0}, numbered differently"), {latest});
    return versionFirst(sentence, installed);
}

}  // namespace quellmark
