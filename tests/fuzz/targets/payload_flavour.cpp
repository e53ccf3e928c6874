// The build names a download offers and the key an application's Info.plist names. The input is
// lines: the installed copy's place, short version and build version, then three lines for each
// candidate build. Every word is lower-cased, holds a letter, only letters and numbers, and is
// its own only word; the choice is one of the builds (or the first listed when they cannot be
// told apart) and the same each time. The whole input is also read as an
// Info.plist: a public key is never blank nor padded with white space.

#include "QuellmarkCore/install/PayloadFlavour.hpp"
#include "QuellmarkCore/install/SparkleKeyRotation.hpp"
#include "QuellmarkCore/security/SignedFile.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <variant>

namespace quellmark::fuzz {
namespace {

// Enough builds for every rule of the choice; more only slows the fuzzer down.
constexpr std::size_t kMaxBuilds = 6;

void checkWords(std::string_view text) {
    for (const auto& word : PayloadFlavour::words(text)) {
        check(!word.empty(), "an empty word");
        check(unicode::lowercased(word) == word, "a word that is not lower-cased");
        bool hasLetter = false;
        for (const char32_t c : unicode::codePoints(word)) {
            check(unicode::isLetter(c) || unicode::isNumberCharacter(c),
                  "a word holds a character that is neither letter nor number");
            hasLetter = hasLetter || unicode::isLetter(c);
        }
        check(hasLetter, "a word without a letter");
        check(PayloadFlavour::words(word) == std::set<std::string>{word},
              "a word does not read as itself");
    }
}

void checkChoice(std::string_view input) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= input.size();) {
        const auto end = input.find('\n', at);
        lines.emplace_back(input.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    while (lines.size() % 3 != 0) {
        lines.emplace_back();
    }
    for (const auto& line : lines) {
        checkWords(line);
    }
    const PayloadFlavour::Build installed{lines[0], lines[1], lines[2]};
    std::vector<PayloadFlavour::Build> builds;
    for (std::size_t i = 3; i + 2 < lines.size() && builds.size() < kMaxBuilds; i += 3) {
        builds.push_back({lines[i], lines[i + 1], lines[i + 2]});
    }
    for (std::size_t listedFirst = 0; listedFirst <= builds.size(); ++listedFirst) {
        const auto choice = PayloadFlavour::choose(builds, listedFirst, installed);
        check(choice == PayloadFlavour::choose(builds, listedFirst, installed),
              "the choice is not the same twice");
        if (builds.size() < 2 || listedFirst == builds.size()) {
            check(choice == PayloadFlavour::Choice{PayloadFlavour::Chosen{listedFirst}},
                  "too few builds or an out-of-range first did not keep the first listed");
            continue;
        }
        if (const auto* chosen = std::get_if<PayloadFlavour::Chosen>(&choice)) {
            check(chosen->index < builds.size(), "the chosen build is not one of the builds");
        }
    }
}

void checkPublicKey(Bytes data) {
    freshFolder("payload_flavour/App.app/Contents");
    writeScratch("payload_flavour/App.app/Contents/Info.plist", data);
    const auto bundle = scratch() / "payload_flavour/App.app";
    const auto key = SparkleKeyRotation::publicKey(bundle);
    if (key) {
        check(!key->empty(), "a blank public key");
        // Kept as written; the strict decoder is what refuses white space around it.
        check(unicode::trimWhitespaceAndNewlines(*key) == *key ||
                  !signed_file::decodeEd25519PublicKey(*key),
              "a public key padded with space decodes");
    }
    SparkleKeyRotation::verifiesBeforeExtraction(bundle);
}

}  // namespace

QUELLMARK_FUZZ_TARGET(payload_flavour) {
    withinLinearTime(data.size(), [&] {
        checkChoice(text(data));
        checkPublicKey(data);
    });
}

}  // namespace quellmark::fuzz
