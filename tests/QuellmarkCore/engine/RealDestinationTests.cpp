#include "QuellmarkCore/engine/RealDestination.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using real_destination::Refusal;

// A decomposing stand-in for the form a file system may store names in: a precomposed "é"
// is kept as "e" and a combining accent.
std::string decomposedForm(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path.compare(i, 2, "\xC3\xA9") == 0) {
            out += "e\xCC\x81";
            ++i;
        } else {
            out += path[i];
        }
    }
    return out;
}

struct DestinationRow {
    const char* name;
    std::string recorded;                     // relative to the temporary folder unless absolute
    std::vector<std::string> scanLocations;   // the same
    std::variant<std::string, Refusal> expected;  // a path relative to the real temporary folder
};

TEST(RealDestination, ResolvesTheRealBundleOrRefusesWithTheFirstRuleItBreaks) {
    testing::TempDir tmp;
    const fs::path base = fs::canonical(tmp.path());
    fs::create_directories(base / "Applications/Utilities/Tool.app");
    fs::create_directories(base / "Applications/Good.app");
    fs::create_directories(base / "Applications/Upper.APP");
    fs::create_directories(base / "ApplicationsOld/Old.app");
    fs::create_directories(base / "Data/Apps/Linked.app");
    fs::create_directories(base / "Caf\xC3\xA9/Accent.app");
    fs::create_symlink(base / "Data/Apps", base / "Applications/Apps");
    fs::create_symlink(base / "Applications/Good.app", base / "Applications/Link.app");
    tmp.write("Applications/File.app", "not a bundle");

    using S = std::string;
    const std::vector<DestinationRow> rows = {
        {"plain bundle", "Applications/Good.app", {}, S("Applications/Good.app")},
        {"trailing slashes", "Applications/Good.app//", {}, S("Applications/Good.app")},
        {"relative path", "relative/Good.app", {}, Refusal::notFound},
        {"root folder alone", "/", {}, Refusal::notFound},
        {"nothing there", "Applications/Gone.app", {}, Refusal::notFound},
        {"a file named like a bundle", "Applications/File.app", {}, Refusal::notFound},
        {"symlinked app", "Applications/Link.app", {}, Refusal::appIsALink},
        {"upper-case extension", "Applications/Upper.APP", {}, Refusal::notAPathRootTakes},
        {"folder through a link", "Applications/Apps/Linked.app", {"Data"},
         S("Data/Apps/Linked.app")},
        {"the link's own folder does not count", "Applications/Apps/Linked.app", {"Applications"},
         Refusal::outsideScanLocations},
        {"scan location itself", "Applications/Good.app", {"Applications"},
         S("Applications/Good.app")},
        {"below a scan location", "Applications/Utilities/Tool.app", {"Applications"},
         S("Applications/Utilities/Tool.app")},
        {"a sibling sharing the prefix", "ApplicationsOld/Old.app", {"Applications"},
         Refusal::outsideScanLocations},
        {"the root folder scans all", "ApplicationsOld/Old.app", {"/"}, S("ApplicationsOld/Old.app")},
        {"no location opens", "Applications/Good.app", {"Missing", "Applications/File.app"},
         Refusal::outsideScanLocations},
        {"a folder spelled another way", "Caf\xC3\xA9/Accent.app", {}, Refusal::folderSpelledAnotherWay},
    };
    const auto full = [&](const std::string& p) {
        if (p.empty() || p.front() == '/' || p.starts_with("relative")) {
            return p;
        }
        return (base / p).string() + (p.ends_with("//") ? "//" : "");
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<fs::path> locations;
        for (const auto& location : row.scanLocations) {
            locations.emplace_back(full(location));
        }
        const auto answer =
            real_destination::resolve(full(row.recorded), locations, decomposedForm);
        if (const auto* want = std::get_if<std::string>(&row.expected)) {
            ASSERT_TRUE(std::holds_alternative<fs::path>(answer));
            EXPECT_EQ(std::get<fs::path>(answer), base / *want);
        } else {
            ASSERT_TRUE(std::holds_alternative<Refusal>(answer));
            EXPECT_EQ(std::get<Refusal>(answer), std::get<Refusal>(row.expected));
        }
    }
    // Names stored as given, the folder with the accent is accepted.
    EXPECT_EQ(std::get<fs::path>(real_destination::resolve(base / "Caf\xC3\xA9/Accent.app", {})),
              base / "Caf\xC3\xA9/Accent.app");
}

TEST(RealDestination, ABundleDirectlyInTheRootFolderIsNeverHandedToRoot) {
    const fs::path bundle = "/quellmark-destination-" + std::to_string(::getpid()) + ".app";
    std::error_code error;
    if (!fs::create_directory(bundle, error)) {
        GTEST_SKIP() << "the root folder cannot be written here";
    }
    const auto answer = real_destination::resolve(bundle, {"/"});
    fs::remove(bundle, error);
    ASSERT_TRUE(std::holds_alternative<Refusal>(answer));
    EXPECT_EQ(std::get<Refusal>(answer), Refusal::notAPathRootTakes);
}

}  // namespace
}  // namespace quellmark
