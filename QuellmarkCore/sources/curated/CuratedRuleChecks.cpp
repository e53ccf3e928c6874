// The check rules that read a version out of a fetched body: JSON paths, patterns, per-macOS
// pages, beta versions and minimum macOS versions.

#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Regex.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace quellmark {

namespace {

constexpr std::string_view kRegexCheck = "regex";
constexpr std::string_view kJsonCheck = "json";

std::optional<Regex> compiledRulePattern(std::string_view pattern) {
    Regex::Options options;
    options.maxInputBytes = CuratedRule::kMaxPatternInputBytes;
    return Regex::compile(pattern, options);
}

// Group 1 of the first match; nothing when there is no match or group 1 took no part.
std::optional<std::string> firstGroupOne(const Regex& regex, std::string_view text) {
    auto match = regex.firstMatch(text);
    if (!match || match->groups.size() < 2 || !match->groups[1]) {
        return std::nullopt;
    }
    return std::move(*match->groups[1]);
}


// Numbers in the text form the platform gives a parsed JSON number: integers in decimal, other
// numbers in at most 16 significant digits (1.0 reads "1"), true and false as "1" and "0".
std::string jsonNumberText(const nlohmann::json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? "1" : "0";
    }
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return std::to_string(value.get<std::int64_t>());
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.16g", value.get<double>());
    return buffer;
}

nlohmann::json parsedJsonAnswer(std::string_view body) {
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(body.begin(), body.end());
    } catch (const nlohmann::json::exception& error) {
        throw JsonDecodeError(
            {}, "The data couldn't be read because it isn't in the correct format.", error.what());
    }
    // Only an array or an object stands at the top of a JSON answer.
    if (!parsed.is_object() && !parsed.is_array()) {
        throw JsonDecodeError({},
                              "The data couldn't be read because it isn't in the correct format.",
                              "the top level is not an array or object");
    }
    return parsed;
}

std::string evaluatedJsonPath(std::string_view path, std::string_view body) {
    const nlohmann::json document = parsedJsonAnswer(body);
    const nlohmann::json* current = &document;
    std::size_t from = 0;
    while (from <= path.size()) {
        const auto dot = path.find('.', from);
        const auto piece =
            path.substr(from, dot == std::string_view::npos ? path.npos : dot - from);
        from = dot == std::string_view::npos ? path.size() + 1 : dot + 1;
        if (piece.empty()) {
            continue;
        }
        if (!current->is_object()) {
            throw CuratedFeedError::badRule("the path goes through a value that is no object");
        }
        const auto it = current->find(piece);
        if (it == current->end()) {
            throw CuratedFeedError::badRule("the answer has no \"" + std::string(piece) + "\"");
        }
        current = &*it;
    }
    if (current->is_string()) {
        return current->get<std::string>();
    }
    if (current->is_number() || current->is_boolean()) {
        return jsonNumberText(*current);
    }
    throw CuratedFeedError::badRule("the path ends at a value that is neither text nor a number");
}

std::string evaluatedPattern(std::string_view pattern, std::string_view body) {
    const auto text = CuratedRule::pageText(body);
    if (!text) {
        throw CuratedFeedError::badRule("the answer is no text");
    }
    const auto regex = compiledRulePattern(pattern);
    if (!regex) {
        throw CuratedFeedError::badRule("the pattern does not compile");
    }
    auto found = firstGroupOne(*regex, *text);
    if (!found) {
        throw CuratedFeedError::badRule("the pattern finds no version");
    }
    return std::move(*found);
}

std::string withMacOSMajor(std::string_view pattern, std::string_view replacement) {
    std::string out;
    std::size_t from = 0;
    const auto placeholder = CuratedRule::macOSMajorPlaceholder;
    while (true) {
        const auto at = pattern.find(placeholder, from);
        out.append(pattern.substr(from, at == std::string_view::npos ? pattern.npos : at - from));
        if (at == std::string_view::npos) {
            return out;
        }
        out.append(replacement);
        from = at + placeholder.size();
    }
}

}  // namespace

std::optional<std::string> CuratedRule::minimumOS(const CuratedFeed::Entry& entry,
                                                  std::string_view body) {
    const auto& check = entry.check;
    if (check.type == kRegexCheck && check.minimumOSPattern) {
        if (const auto text = pageText(body)) {
            if (const auto regex = compiledRulePattern(*check.minimumOSPattern)) {
                if (const auto found = firstGroupOne(*regex, *text)) {
                    if (auto version = plainVersion(*found)) {
                        return version;
                    }
                }
            }
        }
    }
    return entry.minimumOS ? plainVersion(*entry.minimumOS) : std::nullopt;
}

std::string CuratedRule::evaluate(const CuratedFeed::Check& check, std::string_view body) {
    if (check.type == kJsonCheck && check.path) {
        return evaluatedJsonPath(*check.path, body);
    }
    if (check.type == kRegexCheck && check.pattern) {
        return evaluatedPattern(*check.pattern, body);
    }
    throw CuratedFeedError::badRule("the check has no rule for its type");
}

std::optional<std::string> CuratedRule::perMacOSVersion(const CuratedFeed::Check& check,
                                                        std::string_view major,
                                                        std::string_view body) {
    if (check.type != CuratedFeed::Check::perMacOS || !check.pattern ||
        check.pattern->find(macOSMajorPlaceholder) == std::string::npos) {
        throw CuratedFeedError::badRule("the check is no per-macOS pattern");
    }
    const auto text = pageText(body);
    if (!text) {
        throw CuratedFeedError::badRule("the answer is no text");
    }
    // The major stands alone: 14 is neither part of 114, of 10.14 nor of 140.
    const auto thisMajor = compiledRulePattern(
        withMacOSMajor(*check.pattern, "(?<![0-9.])" + CuratedRule::literalPattern(major) + "(?![0-9])"));
    if (thisMajor) {
        if (const auto found = firstGroupOne(*thisMajor, *text)) {
            auto version = unicode::trimWhitespaceAndNewlines(*found);
            if (version.empty()) {
                throw CuratedFeedError::badRule("the page lists a blank version");
            }
            return version;
        }
    }
    const auto anyMajor =
        compiledRulePattern(withMacOSMajor(*check.pattern, "(?<![0-9.])[0-9]+(?![0-9])"));
    if (anyMajor && firstGroupOne(*anyMajor, *text)) {
        return std::nullopt;  // the page serves other majors only
    }
    throw CuratedFeedError::badRule("the pattern no longer fits the page");
}

std::optional<std::string> CuratedRule::betaVersion(const CuratedFeed::Check& check,
                                                    std::string_view ahead, std::string_view body) {
    if (check.type != kRegexCheck || !check.betaPattern) {
        return std::nullopt;
    }
    const auto text = pageText(body);
    if (!text) {
        return std::nullopt;
    }
    const auto regex = compiledRulePattern(*check.betaPattern);
    if (!regex) {
        return std::nullopt;
    }
    const auto found = firstGroupOne(*regex, *text);
    if (!found) {
        return std::nullopt;
    }
    auto beta = unicode::trimWhitespaceAndNewlines(*found);
    if (!AppVersion::isComparable(beta) || !AppVersion::isComparable(ahead) ||
        AppVersion::compare(beta, ahead) != ComparisonResult::descending) {
        return std::nullopt;
    }
    return beta;
}

std::string CuratedRule::literalPattern(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ' ' || c == '_';
        if (!plain) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace quellmark
