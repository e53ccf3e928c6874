#pragma once
// The model of the application list. So far only the pure wording helpers of its rows; the list
// model itself is built with the views' models.
//
// Thread contract: static pure functions; any thread.

#include <string>
#include <string_view>

namespace quellmark {

class AppListModel {
  public:
    /// "<installed> · <sentence>" when the installed version is not blank, else the sentence.
    static std::string versionFirst(std::string_view sentence, std::string_view installed);
    /// The row line of a self-updating application whose latest version is numbered
    /// differently from the installed one (see `VersionJump`), the installed version in front.
    static std::string selfUpdatingRowSentence(std::string_view latest, std::string_view installed);
};

}  // namespace quellmark
