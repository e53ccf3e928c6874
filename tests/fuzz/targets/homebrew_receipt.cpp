// Homebrew's files read without running it: a cask's install receipt and the stored inventory.
// Whatever the receipt names as its tap, the bundle of the cask keys to a token whose folder is
// the cask's own and to the version folder it lies in. An inventory reads whole or throws the
// decoding error, and what it reads writes back as the same record.

#include "QuellmarkCore/homebrew/HomebrewInstallation.hpp"
#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <nlohmann/json.hpp>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(homebrew_receipt) {
    withinLinearTime(data.size(), [&] {
        const auto caskroom = freshFolder("homebrew_receipt");
        const auto app = caskroom / "foo" / "1.0" / "Foo.app";
        std::filesystem::create_directories(app);
        std::filesystem::create_directories(caskroom / "foo" / ".metadata");
        writeScratch("homebrew_receipt/foo/.metadata/INSTALL_RECEIPT.json", data);

        const auto installation = HomebrewInstallation::current({caskroom});
        const auto token = installation.tokenForApp(app);
        check(token.has_value(), "a cask's bundle has no token");
        check(*token == "foo" || token->ends_with("/foo"), "a token of another cask: " + *token);
        check(HomebrewInstallation::caskroomFolder(*token) == "foo",
              "a token whose folder is not the cask's: " + *token);
        check(installation.versionForApp(app) == "1.0", "a bundle keyed to another version");

        const auto document = json::parse(text(data));
        if (!document || !document->is_object()) {
            return;
        }
        // A stored inventory reads whole or not at all; what it reads writes back and reads
        // again as the same executable and packages (a time need not keep every nanosecond).
        HomebrewInventory inventory;
        try {
            inventory = document->get<HomebrewInventory>();
        } catch (const JsonDecodeError&) {
            return;
        }
        const auto again = nlohmann::json::parse(nlohmann::json(inventory).dump());
        const auto reread = again.get<HomebrewInventory>();
        check(reread.executable == inventory.executable && reread.packages == inventory.packages,
              "an inventory reads back otherwise");
    });
}

}  // namespace quellmark::fuzz
