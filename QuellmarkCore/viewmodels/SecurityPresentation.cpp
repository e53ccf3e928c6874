#include "QuellmarkCore/viewmodels/SecurityPresentation.hpp"

#include <set>
#include <string>

namespace quellmark {

SecurityPresentation::Partition SecurityPresentation::partition(
    const std::vector<DigestItem>& attention, const std::vector<DigestItem>& plain,
    const SecurityTest& isSecurityUpdate) {
    std::set<std::string, std::less<>> securityApps;
    if (isSecurityUpdate) {
        for (const auto* group : {&attention, &plain}) {
            for (const auto& item : *group) {
                if (isSecurityUpdate(item.update)) {
                    securityApps.insert(item.update.app.id);
                }
            }
        }
    }
    Partition result;
    const auto split = [&](const std::vector<DigestItem>& items, std::vector<DigestItem>& rest) {
        for (const auto& item : items) {
            (securityApps.contains(item.update.app.id) ? result.security : rest).push_back(item);
        }
    };
    split(attention, result.attention);
    split(plain, result.plain);
    return result;
}

}  // namespace quellmark
