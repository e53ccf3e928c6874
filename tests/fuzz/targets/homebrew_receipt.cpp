// Homebrew's files read without running it: a cask's install receipt and the stored inventory.
// Whatever the receipt names as its tap, the bundle of the cask keys to a token whose folder is
// the cask's own and to the version folder it lies in. An inventory that reads writes back as the
// same JSON, and its packages read without throwing.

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
        const auto inventory = document->get<HomebrewInventory>();
        check(nlohmann::json(inventory) == *document, "an inventory writes back other JSON");
        try {
            (void)inventory.packages();
        } catch (const std::exception& error) {
            fail(std::string("reading an inventory's packages threw: ") + error.what());
        }
    });
}

}  // namespace quellmark::fuzz
