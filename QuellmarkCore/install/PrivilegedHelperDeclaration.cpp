#include "QuellmarkCore/install/PrivilegedHelperDeclaration.hpp"

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <set>
#include <system_error>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> sortedUnion(const std::vector<std::string>& a,
                                     const std::vector<std::string>& b) {
    std::set<std::string> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    return {all.begin(), all.end()};
}

}  // namespace

PrivilegedHelperDeclaration PrivilegedHelperDeclaration::unionWith(
    const PrivilegedHelperDeclaration& other) const {
    return {sortedUnion(blessedLabels, other.blessedLabels),
            sortedUnion(daemonLabels, other.daemonLabels)};
}

PrivilegedHelperDeclaration PrivilegedHelperDeclaration::read(const fs::path& bundle) {
    std::set<std::string> blessed;
    if (const auto info = plist::readDictionary(bundle / "Contents/Info.plist")) {
        if (const auto it = info->find("SMPrivilegedExecutables"); it != info->end()) {
            if (const auto* helpers = it->second.as<plist::Dictionary>()) {
                for (const auto& [label, value] : *helpers) {
                    blessed.insert(label);
                }
            }
        }
    }
    std::set<std::string> daemons;
    std::error_code error;
    for (fs::directory_iterator it(bundle / "Contents/Library/LaunchDaemons", error), end;
         !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (file.filename().string().starts_with('.') ||
            unicode::lowercased(file.extension().string()) != ".plist") {
            continue;
        }
        const auto job = plist::readDictionary(file);
        if (!job) {
            continue;
        }
        if (const auto label = job->find("Label"); label != job->end()) {
            if (const auto* text = label->second.as<std::string>(); text && !text->empty()) {
                daemons.insert(*text);
            }
        }
    }
    return {{blessed.begin(), blessed.end()}, {daemons.begin(), daemons.end()}};
}

PrivilegedHelperDeclaration PrivilegedHelperDeclaration::live(const fs::path& installed,
                                                              const fs::path& incoming,
                                                              const LabelTest& isBlessedInstalled,
                                                              const LabelTest& isDaemonRegistered) {
    const auto declared = read(installed).unionWith(read(incoming));
    if (!declared.declaresAny()) {
        return none();
    }
    PrivilegedHelperDeclaration kept;
    for (const auto& label : declared.blessedLabels) {
        if (isBlessedInstalled && isBlessedInstalled(label)) {
            kept.blessedLabels.push_back(label);
        }
    }
    for (const auto& label : declared.daemonLabels) {
        if (isDaemonRegistered && isDaemonRegistered(label)) {
            kept.daemonLabels.push_back(label);
        }
    }
    return kept;
}

}  // namespace quellmark
