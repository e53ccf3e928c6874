#include "QuellmarkCore/models/SeparateProducts.hpp"

#include <fmt/format.h>

#include <map>
#include <set>

#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

const std::map<std::string, std::set<std::string>, std::less<>>& others() {
    static const std::map<std::string, std::set<std::string>, std::less<>> table{
        {"com.adobe.reader", {"com.adobe.acrobat.pro", "com.adobe.distiller"}},
        {"com.adobe.acrobat.pro", {"com.adobe.reader"}},
        {"com.adobe.distiller", {"com.adobe.reader"}},
    };
    return table;
}

const std::map<std::string, std::string, std::less<>>& names() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"com.adobe.reader", "Adobe Acrobat Reader"},
        {"com.adobe.acrobat.pro", "Adobe Acrobat"},
        {"com.adobe.distiller", "Adobe Acrobat"},
    };
    return table;
}

}  // namespace

std::optional<std::string> SeparateProducts::another(const std::vector<std::string>& bundleIDs,
                                                     std::string_view thisBundleID) {
    const auto entry = others().find(unicode::lowercased(thisBundleID));
    if (entry == others().end()) {
        return std::nullopt;
    }
    for (const std::string& candidate : bundleIDs) {
        if (entry->second.contains(unicode::lowercased(candidate))) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool SeparateProducts::hasOthers(std::string_view bundleID) {
    return others().contains(unicode::lowercased(bundleID));
}

std::optional<std::string> SeparateProducts::name(std::string_view bundleID) {
    const auto it = names().find(unicode::lowercased(bundleID));
    if (it == names().end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string SeparateProducts::packageRefusal(std::string_view appName, std::string_view other) {
    const std::string otherName = name(other).value_or(std::string(other));
    return fmt::format(fmt::runtime(tr("this installer is {0}, a separate product from {1}, so "
                                       "Quellmark did not run it and left {1} as it was")),
                       otherName, appName);
}

}  // namespace quellmark
