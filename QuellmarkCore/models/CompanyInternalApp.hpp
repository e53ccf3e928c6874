#pragma once
// Recognising applications their developer marked as internal to a company, which are left
// alone entirely like development builds.
// Thread contract: static pure members; any thread.

#include <plist/plist.h>

#include <set>
#include <string>
#include <string_view>

#include "QuellmarkCore/models/InstalledApp.hpp"

namespace quellmark {

class CompanyInternalApp {
  public:
    CompanyInternalApp() = delete;

    static constexpr std::string_view kInfoPlistKey = "SensitiveCompanyInternalApp";

    /// The Info.plist (a dictionary node) holds the Boolean true under the key.
    static bool isMarked(plist_t infoPlist);
    /// A property-list Boolean whose value is true. Absent (null), the number 1 and the strings
    /// "YES" or "true" are not.
    static bool isBooleanTrue(plist_t value);
    /// The application is company-internal or a development build.
    static bool excludes(const InstalledApp& app);

    /// The ids and bundle identifiers of the internal and development applications of a scan,
    /// to leave out of coverage requests. `Scan` is the scan result: anything whose `statuses`
    /// rows each have an `app`. A null scan gives the empty set.
    template <class Scan>
    static std::set<std::string> identifiers(const Scan* scan) {
        std::set<std::string> result;
        if (scan == nullptr) {
            return result;
        }
        for (const auto& row : scan->statuses) {
            if (excludes(row.app)) {
                result.insert(row.app.id);
                result.insert(row.app.bundleID);
            }
        }
        return result;
    }

    static std::string rowLine();
    static std::string explainer(std::string_view appName);
};

}  // namespace quellmark
