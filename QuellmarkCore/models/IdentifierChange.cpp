#include "QuellmarkCore/models/IdentifierChange.hpp"

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <vector>

namespace quellmark {

namespace {

/// Every component between dots, empty ones kept ("a..b" has three).
std::vector<std::string> dottedComponents(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

bool isPlainIdentifier(std::string_view found) {
    if (found.empty() || found.find('.') == std::string_view::npos ||
        unicode::characterCount(found) > IdentifierChange::maximumIdentifierLength) {
        return false;
    }
    const auto scalars = unicode::codePoints(found);
    return std::none_of(scalars.begin(), scalars.end(),
                        [](char32_t c) { return c < 32 || c == 127; });
}

}  // namespace

bool IdentifierChange::mayAsk(const AvailableUpdate& update, const std::filesystem::path& payload,
                              std::string_view found) {
    if (std::find(identifyingChannels.begin(), identifyingChannels.end(), update.channel) ==
        identifyingChannels.end()) {
        return false;
    }
    if (update.isRollback || update.app.id != update.app.bundleID ||
        found == update.app.bundleID || !isPlainIdentifier(found)) {
        return false;
    }
    if (unicode::lowercased(payload.extension().string()) != ".app") {
        return false;
    }
    if (payload.filename() != update.app.path.filePath().filename()) {
        return false;
    }
    return !namesProduct(update.app.bundleID, found);
}

bool IdentifierChange::namesProduct(std::string_view identifier, std::string_view base) {
    const auto mine = dottedComponents(unicode::lowercased(identifier));
    const auto theirs = dottedComponents(unicode::lowercased(base));
    if (mine.size() < 2 || mine.size() != theirs.size()) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < mine.size(); ++i) {
        if (mine[i] != theirs[i]) {
            return false;
        }
    }
    const std::string& last = mine.back();
    const std::string& baseLast = theirs.back();
    if (baseLast.empty() || unicode::characterCount(baseLast) >= unicode::characterCount(last) ||
        !last.starts_with(baseLast)) {
        return false;
    }
    const auto following = unicode::codePoints(std::string_view(last).substr(baseLast.size()));
    return !following.empty() && unicode::isLetter(following.front());
}

std::string IdentifierChange::reviewTitle(std::string_view appName) {
    return wording::filled("The developer changed the identifier of %@", {appName});
}

std::string IdentifierChange::reviewBody(std::string_view appName, std::string_view from,
                                         std::string_view to, std::string_view team) {
    return wording::filled(
        "The copy of %@ on your Mac identifies itself as %@. The new version identifies itself "
        "as %@. Both are signed by the same developer, team %@, and Apple has notarised the new "
        "version.\n\nmacOS keeps an app's settings under its identifier, so settings stored under "
        "the old one may not carry over. Quellmark never makes this change by itself. Install it "
        "only if you want to.",
        {appName, from, to, team});
}

std::string IdentifierChange::reviewInstall() { return tr("Install the New Version"); }

std::string IdentifierChange::reviewKeep() { return tr("Keep the Installed Version"); }

std::string IdentifierChange::rowLine(std::string_view team) {
    return wording::filled(
        "The developer changed this app's identifier. Same developer, team %@. Click Update to "
        "decide",
        {team});
}

std::string IdentifierChange::rowHelp() { return tr("The developer changed this app's identifier"); }

std::string IdentifierChange::refusalSummary(std::string_view appName, std::string_view found,
                                             const IdentifierChangeVerdict& verdict) {
    if (found == unreadable) {
        return wording::filled(
            "the app inside this download could not be read, so Quellmark left %@ as it was",
            {appName});
    }
    if (!std::holds_alternative<IdentifierChangeVerdict::DifferentDeveloper>(verdict.value)) {
        return wording::filled(
            "this download calls itself %@, which is not the identifier of %@, and Quellmark "
            "could not confirm the same developer made both, so it left the installed copy as it "
            "was",
            {found, appName});
    }
    return wording::filled(
        "this download is not %@: it calls itself %@ and is signed by a different developer, so "
        "Quellmark left the installed copy as it was",
        {appName, found});
}

std::string IdentifierChange::administratorRefusal(std::string_view appName) {
    return wording::filled(
        "the developer changed the identifier of %@ in this version, and Quellmark only installs "
        "such a change where it needs no administrator password",
        {appName});
}

std::string IdentifierChange::administratorNextStep() {
    return tr("Install this version by hand from the developer. Later updates install as usual");
}

}  // namespace quellmark
