#include "QuellmarkCore/models/VersionJump.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/versions/VersionText.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quellmark {

namespace vt = versiontext;

namespace {

/// The numbers of a text made only of number characters, "." and "-"; none for other texts.
std::optional<std::vector<std::string_view>> plainNumbers(std::string_view validUtf8) {
    const auto trimmed = vt::trimWhitespace(validUtf8);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    const vt::Chars chars(trimmed);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && vt::isNumber(chars[i])) {
            continue;
        }
        if (i < chars.size() && !vt::isChar(chars[i], '.') && !vt::isChar(chars[i], '-')) {
            return std::nullopt;
        }
        if (i > start) {
            pieces.push_back(chars.slice(start, i));
        }
        start = i + 1;
    }
    if (pieces.empty()) {
        return std::nullopt;
    }
    return pieces;
}

std::size_t longestNumber(const std::vector<std::string_view>& pieces) {
    std::size_t longest = 0;
    for (auto piece : pieces) {
        longest = std::max(longest, vt::characterCount(piece));
    }
    return longest;
}

/// Each number differs in length from the one at the same place by at most one character.
bool lengthsAlign(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto la = vt::characterCount(a[i]);
        const auto lb = vt::characterCount(b[i]);
        if ((la > lb ? la - lb : lb - la) > 1) {
            return false;
        }
    }
    return true;
}

bool isNumberText(std::string_view validUtf8) {
    return !validUtf8.empty() && vt::allNumbers(validUtf8);
}

}  // namespace

bool VersionJump::isImplausible(std::string_view installed, std::string_view offered) {
    const auto a = AppVersion::firstNumberDigits(installed);
    const auto b = AppVersion::firstNumberDigits(offered);
    if (!a || !b) {
        return false;
    }
    return (*a > *b ? *a - *b : *b - *a) > 1;
}

bool VersionJump::rawVersionIsBehind(std::string_view installed, std::string_view reported) {
    return AppVersion::isComparable(installed) &&
           AppVersion::compare(installed, reported) == ComparisonResult::descending &&
           !isImplausible(installed, reported);
}

bool VersionJump::rawVersionIsCurrent(std::string_view installed, std::string_view reported) {
    const vt::Utf8Text ui(installed);
    const vt::Utf8Text ur(reported);
    const auto trimmedInstalled = vt::trimWhitespace(ui.view());
    const auto trimmedReported = vt::trimWhitespace(ur.view());
    if (!trimmedReported.empty() && trimmedReported == trimmedInstalled) {
        return true;
    }
    if (AppVersion::isComparable(trimmedInstalled) && AppVersion::isComparable(trimmedReported) &&
        !isImplausible(trimmedInstalled, trimmedReported)) {
        return !AppVersion::isNewer(trimmedReported, trimmedInstalled);
    }
    return false;
}

std::optional<std::string> VersionJump::buildAnswering(
    std::string_view bareNumber, std::string_view installedShort, std::string_view installedBuild,
    std::optional<std::string_view> downloadFileName) {
    const vt::Utf8Text bareUtf8(bareNumber);
    const auto bare = vt::trimWhitespace(bareUtf8.view());
    if (!isNumberText(bare)) {
        return std::nullopt;
    }
    const vt::Utf8Text shortUtf8(installedShort);
    const auto shortPieces = vt::split(vt::trimWhitespace(shortUtf8.view()), '.');
    if (shortPieces.size() < 2 || !isNumberText(shortPieces.back())) {
        return std::nullopt;
    }
    if (!isImplausible(installedShort, bare)) {
        return std::nullopt;
    }
    if (AppVersion::sharesBuildShape(bare, shortPieces.back())) {
        return std::string(shortPieces.back());
    }
    const vt::Utf8Text buildUtf8(installedBuild);
    const auto build = vt::trimWhitespace(buildUtf8.view());
    if (isNumberText(build) && AppVersion::sharesBuildShape(bare, build) &&
        namesRevision(bare, downloadFileName)) {
        return std::string(build);
    }
    return std::nullopt;
}

bool VersionJump::namesRevision(std::string_view number,
                                std::optional<std::string_view> downloadFileName) {
    if (!downloadFileName) {
        return false;
    }
    const vt::Utf8Text numberUtf8(number);
    if (!isNumberText(numberUtf8.view())) {
        return false;
    }
    const vt::Utf8Text nameUtf8(*downloadFileName);
    const std::string name = vt::lowered(nameUtf8.view());
    const vt::Chars nameChars(name);

    for (std::string_view prefix : {"r", "rev", "build"}) {
        const std::string needle = std::string(prefix) + std::string(numberUtf8.view());
        const vt::Chars needleChars(needle);
        const std::size_t length = needleChars.size();
        for (std::size_t i = 0; i + length <= nameChars.size(); ++i) {
            if (nameChars.slice(i, i + length) != needle) {
                continue;
            }
            const bool letterBefore = i > 0 && vt::isLetter(nameChars[i - 1]);
            const bool numberAfter =
                i + length < nameChars.size() && vt::isNumber(nameChars[i + length]);
            if (!letterBefore && !numberAfter) {
                return true;
            }
        }
    }
    return false;
}

std::optional<std::string> VersionJump::buildLineAnswering(std::string_view published,
                                                           std::string_view installedShort,
                                                           std::string_view installedBuild) {
    const vt::Utf8Text publishedUtf8(published);
    const vt::Utf8Text shortUtf8(installedShort);
    const vt::Utf8Text buildUtf8(installedBuild);
    const auto p = plainNumbers(publishedUtf8.view());
    const auto b = plainNumbers(buildUtf8.view());
    const auto s = plainNumbers(shortUtf8.view());
    if (!p || !b || b->size() < 2 || !s) {
        return std::nullopt;
    }
    if (!lengthsAlign(*p, *b)) {
        return std::nullopt;
    }
    // Written like the short version as well: nothing tells the two lines apart.
    if (lengthsAlign(*s, *p)) {
        return std::nullopt;
    }
    if (longestNumber(*s) < longestNumber(*b)) {
        return std::string(installedBuild);
    }
    return std::nullopt;
}

std::string VersionJump::explanation() {
    return tr(
        "The installed version and the one offered are written as two different kinds of "
        "number. The developer may have changed how they number releases, or this may be "
        "the wrong version or the wrong app. Quellmark leaves this row out of Update All and "
        "out of scheduled runs, and its own Update button still works.");
}

std::string VersionJump::rowSentence() {
    return tr(
        "These two version numbers are not the same kind of number, so check before "
        "updating");
}

}  // namespace quellmark
