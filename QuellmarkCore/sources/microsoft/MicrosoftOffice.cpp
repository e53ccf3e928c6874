#include "QuellmarkCore/sources/microsoft/MicrosoftOffice.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

const std::set<std::string, std::less<>>& MicrosoftOffice::bundleIDs() {
    static const std::set<std::string, std::less<>> ids{
        "com.microsoft.word", "com.microsoft.excel", "com.microsoft.powerpoint",
        "com.microsoft.outlook", "com.microsoft.onenote.mac"};
    return ids;
}

bool MicrosoftOffice::isOfficeApp(std::string_view bundleID) {
    return bundleIDs().contains(unicode::lowercased(bundleID));
}

}  // namespace quellmark
