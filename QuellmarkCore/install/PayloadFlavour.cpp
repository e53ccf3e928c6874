#include "QuellmarkCore/install/PayloadFlavour.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

namespace quellmark {
namespace {

using Words = std::set<std::string>;

bool isSubset(const Words& part, const Words& whole) {
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

Words minus(const Words& a, const Words& b) {
    Words out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

Words intersection(const Words& a, const Words& b) {
    Words out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

struct Pass {
    std::vector<Words> builds;
    Words common;
    Words installedDistinct;  // the distinctive words the installed copy has
    std::optional<std::size_t> onlyMatch;
};

Pass runPass(const std::vector<PayloadFlavour::Build>& builds,
             const PayloadFlavour::Build& installed,
             const std::function<Words(const PayloadFlavour::Build&)>& reading) {
    Pass pass;
    for (const auto& build : builds) {
        pass.builds.push_back(reading(build));
    }
    pass.common = pass.builds.front();
    Words all;
    for (const auto& words : pass.builds) {
        pass.common = intersection(pass.common, words);
        all.insert(words.begin(), words.end());
    }
    const Words installedWords = reading(installed);
    pass.installedDistinct = intersection(minus(all, pass.common), installedWords);
    std::size_t matches = 0;
    for (std::size_t index = 0; index < pass.builds.size(); ++index) {
        const auto& words = pass.builds[index];
        if (isSubset(minus(words, pass.common), installedWords) &&
            isSubset(pass.installedDistinct, words)) {
            ++matches;
            pass.onlyMatch = index;
        }
    }
    if (matches != 1) {
        pass.onlyMatch.reset();
    }
    return pass;
}

}  // namespace

std::set<std::string> PayloadFlavour::words(std::string_view text) {
    std::set<std::string> kept;
    const auto points = unicode::codePoints(unicode::lowercased(text));
    std::vector<char32_t> piece;
    bool hasLetter = false;
    auto finish = [&] {
        if (!piece.empty() && hasLetter) {
            auto word = unicode::fromCodePoints(piece);
            if (!AppVersion::isCommitHash(word)) {
                kept.insert(std::move(word));
            }
        }
        piece.clear();
        hasLetter = false;
    };
    for (const char32_t c : points) {
        const bool letter = unicode::isLetter(c);
        if (letter || unicode::isNumberCharacter(c)) {
            piece.push_back(c);
            hasLetter = hasLetter || letter;
        } else {
            finish();
        }
    }
    finish();
    return kept;
}

PayloadFlavour::Choice PayloadFlavour::choose(const std::vector<Build>& builds,
                                              std::size_t listedFirst, const Build& installed) {
    if (builds.size() < 2 || listedFirst >= builds.size()) {
        return Chosen{listedFirst};
    }
    const auto first = runPass(builds, installed,
                               [](const Build& build) { return words(build.buildVersion); });
    if (first.onlyMatch) {
        return Chosen{*first.onlyMatch};
    }
    const auto second = runPass(builds, installed, [](const Build& build) {
        auto all = words(build.buildVersion);
        all.merge(words(build.shortVersion));
        all.merge(words(build.place));
        return all;
    });
    if (second.onlyMatch) {
        return Chosen{*second.onlyMatch};
    }
    if (!second.installedDistinct.empty() &&
        !isSubset(second.installedDistinct, second.builds[listedFirst])) {
        return Ambiguous{};
    }
    return Chosen{listedFirst};
}

}  // namespace quellmark
