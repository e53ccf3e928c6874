// The demonstration's authority is trusted only together with a platform root of its own.
#include "Quellmark/support/DemoTrust.hpp"

#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quellmark {
namespace {

TEST(DemoTrust, TheAuthorityCountsOnlyWithARootAndAnAbsoluteFile) {
    testing::TempDir dir;
    const std::string authority = dir.write("ca.pem", "-----BEGIN CERTIFICATE-----\n").string();
    const std::string root = (dir / "Mac").string();
    struct Case {
        const char* what;
        std::map<std::string, std::string> variables;
        bool trusted;
    } cases[] = {
        {"both set", {{"QUELLMARK_ROOT", root}, {"QUELLMARK_DEMO_CA", authority}}, true},
        {"the real machine", {{"QUELLMARK_DEMO_CA", authority}}, false},
        {"a root alone", {{"QUELLMARK_ROOT", root}}, false},
        {"a relative authority",
         {{"QUELLMARK_ROOT", root}, {"QUELLMARK_DEMO_CA", "ca.pem"}},
         false},
        {"a relative root", {{"QUELLMARK_ROOT", "Mac"}, {"QUELLMARK_DEMO_CA", authority}}, false},
        {"a missing authority",
         {{"QUELLMARK_ROOT", root}, {"QUELLMARK_DEMO_CA", (dir / "none.pem").string()}},
         false},
        {"a folder as authority",
         {{"QUELLMARK_ROOT", root}, {"QUELLMARK_DEMO_CA", dir.path().string()}},
         false},
    };
    for (const Case& c : cases) {
        const auto tree = demo_trust::read([&](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional(found->second);
        });
        ASSERT_EQ(tree.has_value(), c.trusted) << c.what;
        if (tree) {
            EXPECT_EQ(tree->root, root);
            EXPECT_EQ(tree->authority, authority);
            const auto configuration = demo_trust::configuration(*tree);
            ASSERT_NE(configuration.session, nullptr)
                << "a session of its own, never the shared one";
            EXPECT_NE(configuration.session, HTTPSession::shared());
            EXPECT_EQ(configuration.session->configuration().extraCertificateAuthorities,
                      std::filesystem::path(authority));
            EXPECT_NE(demo_trust::notice(*tree).find(root), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace quellmark
