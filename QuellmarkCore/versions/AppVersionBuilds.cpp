// The build operations of AppVersion: where a build number beside a version is found and when it
// may settle a comparison.

#include "QuellmarkCore/versions/AppVersion.hpp"

#include "QuellmarkCore/versions/VersionText.hpp"
#include "QuellmarkCore/versions/VersionTokens.hpp"

#include <algorithm>
#include <vector>

namespace quellmark {

namespace vt = versiontext;
namespace vk = versiontokens;

namespace {

constexpr auto kSame = ComparisonResult::same;

/// The list without one trailing letter token.
vk::Tokens stem(vk::Tokens tokens) {
    if (vk::endsWithLetter(tokens)) {
        tokens.pop_back();
    }
    return tokens;
}

/// "2.0 beta 3" is a prerelease of "2.0": the tokens before its first word equal the other's
/// all-number list, and the text names a prerelease.
bool isAPrerelease(std::string_view text, const vk::Tokens& tokens, const vk::Tokens& other) {
    const auto word = std::find_if(tokens.begin(), tokens.end(), [](const vk::Token& t) {
        return t.kind == vk::Token::Kind::word;
    });
    if (word == tokens.end()) {
        return false;
    }
    const bool otherAllNumbers = std::all_of(other.begin(), other.end(), [](const vk::Token& t) {
        return t.kind == vk::Token::Kind::number;
    });
    if (!otherAllNumbers || !AppVersion::namesPrerelease(text)) {
        return false;
    }
    return vk::compare(vk::Tokens(tokens.begin(), word), other) == kSame;
}

/// "1.0a2" numbers the letter of "1.0a": it is that text continued by number characters only.
bool numbersTheLetter(std::string_view text, const vk::Tokens& tokens, std::string_view other) {
    if (!vk::endsWithLetter(tokens)) {
        return false;
    }
    const vt::Utf8Text thisUtf8(text);
    const vt::Utf8Text otherUtf8(other);
    const std::string mine = vt::lowered(vk::normalised(thisUtf8.view()));
    const std::string theirs = vt::lowered(vk::normalised(otherUtf8.view()));
    if (theirs.size() <= mine.size() || !theirs.starts_with(mine)) {
        return false;
    }
    const vt::Chars theirChars(theirs);
    const vt::Chars myChars(mine);
    // The prefix must end on a character boundary of the longer text.
    if (theirChars.size() <= myChars.size() || theirChars.slice(0, myChars.size()) != mine) {
        return false;
    }
    return vt::allNumbers(theirChars.slice(myChars.size(), theirChars.size()));
}

/// Pieces of a trimmed text split at "." when every piece is a non-empty run of ASCII digits.
std::optional<std::vector<std::string_view>> numbers(std::string_view validUtf8) {
    auto pieces = vt::split(vt::trimWhitespace(validUtf8), '.');
    if (!std::all_of(pieces.begin(), pieces.end(), vt::isAsciiDigits)) {
        return std::nullopt;
    }
    return pieces;
}

/// Equal once leading zeros are removed ("007" and "7", "0" and "00").
bool samePiece(std::string_view x, std::string_view y) {
    return vt::withoutLeadingZeros(x) == vt::withoutLeadingZeros(y);
}

/// The last pieces of `y` are those of `x`, ignoring leading zeros ("345" ends "1.2.345").
bool endsTheVersion(std::string_view x, std::string_view y) {
    const auto xs = vt::split(x, '.');
    if (xs.size() < 2 || !std::all_of(xs.begin(), xs.end(), [](std::string_view piece) {
            return !piece.empty() && vt::allNumbers(piece);
        })) {
        return false;
    }
    const auto ys = vt::split(vt::trimWhitespace(y), '.');
    if (ys.size() < xs.size()) {
        return false;
    }
    const std::size_t skip = ys.size() - xs.size();
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!samePiece(ys[skip + i], xs[i])) {
            return false;
        }
    }
    return true;
}

/// The plain-number build after a cask version's first ",".
std::optional<std::string> caskBuild(std::string_view validUtf8) {
    const vt::Chars chars(validUtf8);
    const auto comma = chars.find(',');
    if (!comma) {
        return std::nullopt;
    }
    const auto build = vt::trimWhitespace(chars.slice(*comma + 1, chars.size()));
    const auto pieces = vt::split(build, '.');
    if (!std::all_of(pieces.begin(), pieces.end(), vt::isAsciiDigits)) {
        return std::nullopt;
    }
    return std::string(build);
}

}  // namespace

AppVersion::MarketingAndBuild AppVersion::splitMarketingAndBuild(std::string_view text) {
    const vt::Utf8Text utf8(text);
    const auto trimmed = vt::trimWhitespace(utf8.view());
    const vt::Chars chars(trimmed);
    if (chars.empty() || !vt::isChar(chars[chars.size() - 1], ')')) {
        return {std::string(trimmed), std::nullopt};
    }
    const auto open = chars.findLast('(');
    if (!open) {
        return {std::string(trimmed), std::nullopt};
    }
    const auto marketing = vt::trimWhitespace(chars.slice(0, *open));
    const auto build = vt::trimWhitespace(chars.slice(*open + 1, chars.size() - 1));
    if (marketing.empty() || build.empty()) {
        return {std::string(trimmed), std::nullopt};
    }
    return {std::string(marketing), std::string(build)};
}

bool AppVersion::sharesBuildShape(std::string_view a, std::string_view b) {
    if (!isComparable(a) || !isComparable(b)) {
        return false;
    }
    const vt::Utf8Text ua(a);
    const vt::Utf8Text ub(b);
    const auto pa = vt::splitDroppingEmpty(ua.view(), '.');
    const auto pb = vt::splitDroppingEmpty(ub.view(), '.');
    if (pa.size() != pb.size()) {
        return false;
    }
    if (pa.size() != 1) {
        return true;
    }
    const auto la = vt::characterCount(pa[0]);
    const auto lb = vt::characterCount(pb[0]);
    return (la > lb ? la - lb : lb - la) <= 1;
}

bool AppVersion::isBuildBehind(std::string_view a, std::string_view b) {
    const vt::Utf8Text ua(a);
    const vt::Utf8Text ub(b);
    const auto ta = vt::trimWhitespaceAndNewlines(ua.view());
    const auto tb = vt::trimWhitespaceAndNewlines(ub.view());
    if (ta.empty() || tb.empty() || !sharesBuildShape(ta, tb)) {
        return false;
    }
    return compare(ta, tb) == ComparisonResult::ascending;
}

ComparisonResult AppVersion::compare(std::string_view a, std::optional<std::string_view> buildOfA,
                                     std::string_view b, std::optional<std::string_view> buildOfB) {
    const auto ta = vk::tokenize(a);
    const auto tb = vk::tokenize(b);
    const auto r = vk::compare(ta, tb);

    const auto buildStep = [&]() {
        const vt::Utf8Text ua(*buildOfA);
        const auto myBuild = vt::trimWhitespaceAndNewlines(ua.view());
        if (!buildOfB) {
            return r;
        }
        const vt::Utf8Text ub(*buildOfB);
        const auto theirBuild = vt::trimWhitespaceAndNewlines(ub.view());
        if (!sharesBuildShape(myBuild, theirBuild)) {
            return r;
        }
        const auto byBuild = compare(myBuild, theirBuild);
        return byBuild != kSame ? byBuild : r;
    };

    const bool sameStem = (vk::endsWithLetter(ta) || vk::endsWithLetter(tb)) &&
                          vk::compare(stem(ta), stem(tb)) == kSame;

    if (isAPrerelease(a, ta, tb)) {
        return (r != kSame && buildOfA) ? buildStep() : r;
    }
    if (r == kSame) {
        return kSame;
    }
    if (sameStem || isAPrerelease(b, tb, ta) || numbersTheLetter(a, ta, b) ||
        numbersTheLetter(b, tb, a)) {
        return buildOfA ? buildStep() : r;
    }
    return r;
}

bool AppVersion::releaseIsNewer(std::string_view release,
                                std::optional<std::string_view> releaseBuild,
                                std::string_view installed, std::string_view installedBuild) {
    const bool releaseBuildBlank =
        !releaseBuild || vt::trimWhitespaceAndNewlines(vt::Utf8Text(*releaseBuild).view()).empty();
    if (compare(release, installed) == kSame && releaseBuildBlank) {
        return false;
    }
    const auto releaseParts = splitMarketingAndBuild(release);
    const auto installedParts = splitMarketingAndBuild(installed);

    // A blank installed build says nothing; read as a build it would compare as 0 and make any
    // release build "newer", so the same version would be offered again and again.
    const vt::Utf8Text installedBuildUtf8(installedBuild);
    const auto givenBuild = vt::trimWhitespaceAndNewlines(installedBuildUtf8.view());
    const std::string installedBuildToUse = !givenBuild.empty()    ? std::string(givenBuild)
                                            : installedParts.build ? *installedParts.build
                                                                   : std::string();
    std::optional<std::string> releaseBuildToUse = releaseParts.build;
    if (releaseBuild) {
        releaseBuildToUse = std::string(*releaseBuild);
    }

    const auto u = compare(
        releaseParts.marketing,
        releaseBuildToUse ? std::optional<std::string_view>(*releaseBuildToUse) : std::nullopt,
        installedParts.marketing, std::string_view(installedBuildToUse));
    if (u != kSame) {
        return u == ComparisonResult::descending;
    }
    // The versions read the same: only two builds can still tell them apart.
    if (!releaseBuildToUse || releaseBuildToUse->empty() || installedBuildToUse.empty()) {
        return false;
    }
    return isNewer(*releaseBuildToUse, installedBuildToUse);
}

std::optional<AppVersion::BuildNumbers> AppVersion::installedBuildNumbers(
    std::string_view release, std::string_view shortVersion, std::string_view build) {
    const vt::Utf8Text ur(release);
    const vt::Utf8Text us(shortVersion);
    const vt::Utf8Text ub(build);
    const auto r = numbers(ur.view());
    const auto s = numbers(us.view());
    const auto b = numbers(ub.view());
    if (!r || !s || !b) {
        return std::nullopt;
    }
    const std::size_t g = s->size();
    if (r->size() != g + 1) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < g; ++i) {
        if (!samePiece((*r)[i], (*s)[i])) {
            return std::nullopt;
        }
    }
    const BuildNumbers result{std::string(r->back()), std::string(b->back())};

    // Folded: "52.1.345" for "5.2.1" (the first two numbers written together).
    if (g >= 3 && b->size() == g) {
        bool folded = std::string((*b)[0]) == std::string((*s)[0]) + std::string((*s)[1]);
        for (std::size_t i = 1; folded && i + 1 < g; ++i) {
            folded = samePiece((*b)[i], (*s)[i + 1]);
        }
        if (folded) {
            return result;
        }
    }
    // Plain: "1.2.3.450" for "1.2.3", or "2015.2.345" for "15.2" (a longer first number that
    // ends with the short version's, but not a single character longer).
    if (b->size() == g + 1) {
        bool plain = true;
        for (std::size_t i = 1; plain && i < g; ++i) {
            plain = samePiece((*b)[i], (*s)[i]);
        }
        const auto first = (*b)[0];
        const auto shortFirst = (*s)[0];
        plain = plain && first.ends_with(shortFirst) &&
                (first.size() == shortFirst.size() || first.size() >= shortFirst.size() + 2);
        if (plain) {
            return result;
        }
    }
    return std::nullopt;
}

std::optional<ComparisonResult> AppVersion::againstInstalledBuildNumber(
    std::string_view release, std::string_view shortVersion, std::string_view build) {
    const auto numbers = installedBuildNumbers(release, shortVersion, build);
    if (!numbers) {
        return std::nullopt;
    }
    return compare(numbers->released, numbers->installed);
}

bool AppVersion::addsATrailingBuild(std::string_view a, std::string_view to) {
    const vt::Utf8Text utf8(a);
    const vt::Chars chars(utf8.view());
    const auto dot = chars.findLast('.');
    if (!dot || *dot == 0) {
        return false;
    }
    const auto trailing = chars.slice(*dot + 1, chars.size());
    if (chars.size() - (*dot + 1) < 2 || !vt::allNumbers(trailing)) {
        return false;
    }
    const auto head = chars.slice(0, *dot);
    return isComparable(head) && isComparable(to) && compare(head, to) == kSame;
}

bool AppVersion::isPackagingRevision(std::string_view version, std::string_view of,
                                     std::string_view build) {
    const vt::Utf8Text utf8(version);
    const auto trimmed = vt::trimWhitespace(utf8.view());
    const vt::Chars chars(trimmed);
    const auto dash = chars.findLast('-');
    if (!dash) {
        return false;
    }
    const auto head = chars.slice(0, *dash);
    const auto tail = chars.slice(*dash + 1, chars.size());
    const auto revision = vt::split(tail, '.');
    if (revision.size() > 2 || !std::all_of(revision.begin(), revision.end(), [](auto piece) {
            return piece.size() == 1 && vt::isAsciiDigits(piece);
        })) {
        return false;
    }
    if (head.empty() || !isComparable(head) || !isComparable(of) || compare(head, of) != kSame) {
        return false;
    }
    const vt::Utf8Text buildUtf8(build);
    const auto trimmedBuild = vt::trimWhitespace(buildUtf8.view());
    // A build written like the tail may be what the tail really is; then the tail counts as a
    // revision only when that build merely repeats the end of the version.
    if (sharesBuildShape(tail, trimmedBuild)) {
        const vt::Utf8Text otherUtf8(of);
        return endsTheVersion(trimmedBuild, otherUtf8.view());
    }
    return true;
}

ComparisonResult AppVersion::compareCaskVersions(std::string_view a, std::string_view b) {
    const auto r = compare(a, b);
    if (r != kSame) {
        return r;
    }
    const vt::Utf8Text ua(a);
    const vt::Utf8Text ub(b);
    const auto ba = caskBuild(ua.view());
    const auto bb = caskBuild(ub.view());
    if (!ba || !bb || !sharesBuildShape(*ba, *bb)) {
        return kSame;
    }
    return compare(*ba, *bb);
}

}  // namespace quellmark
