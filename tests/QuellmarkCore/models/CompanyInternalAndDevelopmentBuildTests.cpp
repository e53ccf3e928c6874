#include <gtest/gtest.h>

#include <plist/plist.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/models/CompanyInternalApp.hpp"
#include "QuellmarkCore/models/DevelopmentBuild.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

TEST(CompanyInternalApp, OnlyAPropertyListBooleanTrueMarksAnApplication) {
    struct Case {
        const char* what;
        plist_t value;  // owned by the dictionary once set
        bool marked;
    };
    const std::vector<Case> cases = {
        {"Boolean true", plist_new_bool(1), true},
        {"Boolean false", plist_new_bool(0), false},
        {"string YES", plist_new_string("YES"), false},
        {"string true", plist_new_string("true"), false},
        {"number 1", plist_new_uint(1), false},
        {"no key", nullptr, false},
    };
    for (const auto& c : cases) {
        PlistNode info(plist_new_dict());
        plist_dict_set_item(info.get(), "CFBundleIdentifier", plist_new_string("com.example.a"));
        if (c.value != nullptr) {
            plist_dict_set_item(info.get(), "SensitiveCompanyInternalApp", c.value);
        }
        EXPECT_EQ(CompanyInternalApp::isMarked(info.get()), c.marked) << c.what;
    }
    EXPECT_FALSE(CompanyInternalApp::isBooleanTrue(nullptr));
    EXPECT_FALSE(CompanyInternalApp::isMarked(nullptr));
}

TEST(CompanyInternalApp, IdentifiersOfAScanHoldEveryIdOfInternalAndDevelopmentApps) {
    struct Row {
        InstalledApp app;
    };
    struct Scan {
        std::vector<Row> statuses;
    };
    auto internal = testing::sampleApp("com.example.Tool#2");
    internal.bundleID = "com.example.Tool";
    internal.isCompanyInternal = true;
    auto development = testing::sampleApp("com.example.Mine");
    development.isDevelopmentBuild = true;
    const Scan scan{{{testing::sampleApp()}, {internal}, {development}}};

    EXPECT_EQ(
        CompanyInternalApp::identifiers(&scan),
        (std::set<std::string>{"com.example.Tool#2", "com.example.Tool", "com.example.Mine"}));
    EXPECT_TRUE(CompanyInternalApp::identifiers<Scan>(nullptr).empty());
    const Scan plain{{{testing::sampleApp()}}};
    EXPECT_TRUE(CompanyInternalApp::identifiers(&plain).empty());

    EXPECT_EQ(CompanyInternalApp::explainer("Tool"),
              "The developer of Tool marked it as an internal app. Quellmark never checks it for "
              "updates, never offers or installs one, and sends nothing about it from this Mac.");
    EXPECT_EQ(CompanyInternalApp::explainer("{} and {0}"),
              CompanyInternalApp::explainer("X").replace(17, 1, "{} and {0}"));
}

TEST(DevelopmentBuild, BuildFoldersAreRecognisedByExactNames) {
    struct Case {
        const char* path;
        bool inBuildFolder;
    };
    const std::vector<Case> cases = {
        {"/Users/me/Library/Developer/Xcode/DerivedData/App-abc/Build/Products/Debug/App.app",
         true},
        {"/Users/me/DerivedData/App.app", true},
        {"/Users/me/Code/App/Build/Products/Debug/App.app", true},
        {"/Users/me/Code/App/Build/Products/App.app", true},
        {"/Users/me/Code/App/Build/App.app", false},
        {"/Users/me/Code/App/Products/Build/App.app", false},
        {"/Users/me/Code/App/derivedData/App.app", false},
        {"/Users/me/Code/App/build/products/Debug/App.app", false},
        {"/Users/me/Code/App/Build /Products/Debug/App.app", false},
        {"/Users/me/Code/DerivedData", false},  // the bundle itself is not a folder it lies in
        {"/Users/me/Code/App/Build/Products", false},
        {"/Users/me/DerivedData/../Applications/App.app", false},
        {"/Users/me/Other/../DerivedData/./App.app", true},
        {"/Users/me/DerivedData/App.app/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DevelopmentBuild::isInBuildFolder(c.path), c.inBuildFolder) << c.path;
    }
    EXPECT_EQ(DevelopmentBuild::requirement(),
              "anchor apple generic and certificate leaf[field.1.2.840.113635.100.6.1.12]");
}

TEST(DevelopmentBuild, InstallRecordsAnswerFalseUntilALookupIsSet) {
    DevelopmentBuild::InstallRecords records;
    EXPECT_FALSE(records.contains("com.example.Editor"));
    std::atomic<int> asked = 0;
    records.set([&asked](std::string_view bundleID) {
        ++asked;
        return bundleID == "com.example.Editor";
    });
    EXPECT_TRUE(records.contains("com.example.Editor"));
    EXPECT_FALSE(records.contains("com.example.Other"));
    EXPECT_EQ(asked, 2);

    // A lookup may itself consult the records (it runs outside the lock).
    records.set([&records](std::string_view bundleID) {
        return bundleID == "outer" && !records.contains("inner");
    });
    EXPECT_TRUE(records.contains("outer"));
    EXPECT_FALSE(DevelopmentBuild::quellmarkInstalls().contains("com.example.Editor"));
}

}  // namespace
}  // namespace quellmark
