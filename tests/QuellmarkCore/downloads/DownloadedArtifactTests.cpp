#include <gtest/gtest.h>

#include "QuellmarkCore/downloads/DownloadedArtifact.hpp"
#include "QuellmarkCore/support/Json.hpp"

#include <nlohmann/json.hpp>

namespace quellmark {
namespace {

TEST(ArchiveFormatTests, KindComesFromTheLastExtensionOnly) {
    struct Case {
        const char* name;
        std::optional<ArchiveFormat> format;
    };
    const Case cases[] = {
        {"App.ZIP", ArchiveFormat::zip},          {"App.Dmg", ArchiveFormat::dmg},
        {"App-1.2.tar.gz", ArchiveFormat::tarball}, {"App.tgz", ArchiveFormat::tarball},
        {"App.tar.bz2", ArchiveFormat::tarball},  {"App.tbz2", ArchiveFormat::tarball},
        {"App.tbz", ArchiveFormat::tarball},      {"App.txz", ArchiveFormat::tarball},
        {"App.tar", ArchiveFormat::tarball},      {"App.xz", ArchiveFormat::tarball},
        {"Installer.pkg", ArchiveFormat::package}, {"App.tar.zst", std::nullopt},
        {"Installer.mpkg", std::nullopt},         {"App.app", std::nullopt},
        {"App.7z", std::nullopt},                 {"App", std::nullopt},
        {"App.", std::nullopt},                   {"App.zip.sig", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = Url::fileUrl(std::filesystem::path("/tmp/staging") / c.name);
        EXPECT_EQ(archive_format::of(url), c.format) << c.name;
    }
}

TEST(ArchiveFormatTests, RawValuesAreExactAndRoundTripThroughJson) {
    EXPECT_EQ(archive_format::fromRawValue("tarball"), ArchiveFormat::tarball);
    EXPECT_EQ(archive_format::fromRawValue("tar"), std::nullopt);
    EXPECT_EQ(archive_format::fromRawValue("ZIP"), std::nullopt);
    EXPECT_EQ(nlohmann::json(ArchiveFormat::dmg), nlohmann::json("dmg"));
    EXPECT_EQ(nlohmann::json("package").get<ArchiveFormat>(), ArchiveFormat::package);
    EXPECT_THROW((void)nlohmann::json("pkg").get<ArchiveFormat>(), JsonDecodeError);
    EXPECT_THROW((void)nlohmann::json(3).get<ArchiveFormat>(), JsonDecodeError);
    for (const auto format :
         {ArchiveFormat::zip, ArchiveFormat::dmg, ArchiveFormat::tarball, ArchiveFormat::package}) {
        EXPECT_EQ(nlohmann::json(format).get<ArchiveFormat>(), format);
    }
}

TEST(DownloadedArtifactTests, ProofRawValuesAndFieldByFieldEquality) {
    using shared_downloads::Proof;
    for (const auto proof :
         {Proof::checksum, Proof::signature, Proof::declaredSize, Proof::servedSize}) {
        EXPECT_EQ(shared_downloads::proofFromRawValue(shared_downloads::rawValue(proof)), proof);
    }
    EXPECT_EQ(shared_downloads::rawValue(Proof::declaredSize), "declaredSize");
    EXPECT_EQ(shared_downloads::proofFromRawValue("servedsize"), std::nullopt);

    const auto file = Url::fileUrl("/tmp/staging/App.zip");
    ServedFile served;
    served.contentLength = 5;
    const DownloadedArtifact own(file, ArchiveFormat::zip, 5, "ab", std::nullopt, false, served);
    EXPECT_EQ(own, DownloadedArtifact(file, ArchiveFormat::zip, 5, "ab", std::nullopt, false,
                                      served));
    EXPECT_FALSE(own == DownloadedArtifact(file, ArchiveFormat::zip, 5, "ab", std::nullopt, false,
                                           std::nullopt));
    EXPECT_FALSE(own == DownloadedArtifact(file, ArchiveFormat::zip, 5, "ab", Proof::checksum,
                                           false, served));
    EXPECT_FALSE(own == DownloadedArtifact(file, std::nullopt, 5, "ab", std::nullopt, false,
                                           served));
    EXPECT_FALSE(own == DownloadedArtifact(file, ArchiveFormat::zip, 5, "ab", std::nullopt, true,
                                           served));
    EXPECT_EQ(own.byteCount(), 5);
    EXPECT_EQ(own.fileURL(), file);
}

}  // namespace
}  // namespace quellmark
