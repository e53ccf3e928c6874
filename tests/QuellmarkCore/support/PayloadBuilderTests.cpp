// The payload builders read back by real readers: libarchive, 7z, the program's Mach-O reader
// and its Ed25519 verifier.

#include "QuellmarkCore/platform/MachOFile.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/Ed25519Signer.hpp"
#include "tests/support/FlatPackageBuilder.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>

namespace quellmark::testing {
namespace {

namespace fs = std::filesystem;

struct ReadEntry {
    std::string name;
    unsigned type = 0;  // AE_IFREG, AE_IFDIR, …
    std::int64_t size = 0;
    unsigned mode = 0;
    std::string bytes;
    std::string symlink;
    std::string hardlink;
    unsigned major = 0;
    unsigned minor = 0;
};

// Every entry libarchive finds, with its data as far as it can be read.
std::vector<ReadEntry> readBack(const std::string& bytes) {
    std::vector<ReadEntry> entries;
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                  archive_read_free);
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
        ADD_FAILURE() << archive_error_string(reader.get());
        return entries;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        ReadEntry read;
        read.name = archive_entry_pathname(entry);
        read.type = archive_entry_filetype(entry);
        read.size = archive_entry_size(entry);
        read.mode = archive_entry_perm(entry);
        read.symlink = archive_entry_symlink(entry) ? archive_entry_symlink(entry) : "";
        read.hardlink = archive_entry_hardlink(entry) ? archive_entry_hardlink(entry) : "";
        read.major = archive_entry_rdevmajor(entry);
        read.minor = archive_entry_rdevminor(entry);
        char buffer[4096];
        la_ssize_t got = 0;
        while ((got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
            read.bytes.append(buffer, static_cast<std::size_t>(got));
        }
        entries.push_back(std::move(read));
    }
    return entries;
}

const ReadEntry* named(const std::vector<ReadEntry>& entries, std::string_view name) {
    for (const auto& entry : entries) {
        if (entry.name == name || entry.name == std::string(name) + "/") {
            return &entry;
        }
    }
    return nullptr;
}

CommandResult run7z(std::vector<std::string> arguments) {
    return SystemCommandExecutor::run(
        CommandRequest("/usr/bin/7z", std::move(arguments), {}, 1 << 20, 120));
}

// Xar is read back by 7z below: libarchive's xar reader repeats data when it reads a whole
// archive in sequence, whoever wrote it.
TEST(ArchiveBuilder, EveryFormatRoundTripsThroughLibarchive) {
    const struct {
        const char* label;
        ArchiveKind kind;
        ArchiveCompression compression;
    } cases[] = {
        {"zip", ArchiveKind::zip, ArchiveCompression::none},
        {"tar", ArchiveKind::tar, ArchiveCompression::none},
        {"tar.gz", ArchiveKind::tar, ArchiveCompression::gzip},
        {"tar.bz2", ArchiveKind::tar, ArchiveCompression::bzip2},
        {"tar.xz", ArchiveKind::tar, ArchiveCompression::xz},
        {"cpio.gz", ArchiveKind::cpio, ArchiveCompression::gzip},
        {"iso9660", ArchiveKind::iso9660, ArchiveCompression::none},
    };
    const std::string big(70'000, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto bytes = ArchiveBuilder(c.kind, c.compression)
                               .directory("Editor.app")
                               .file("Editor.app/Contents/MacOS/Editor", "#!/bin/sh\n", 0755)
                               .file("Editor.app/Contents/Resources/big.bin", big)
                               .symlink("Editor.app/Contents/Current", "Resources")
                               .bytes();
        // An ISO-9660 volume descriptor carries the time it was written (libarchive offers no way
        // to set it), so two images made a second apart differ; every other format must not.
        if (c.kind != ArchiveKind::iso9660) {
            EXPECT_EQ(bytes, ArchiveBuilder(c.kind, c.compression)
                                 .directory("Editor.app")
                                 .file("Editor.app/Contents/MacOS/Editor", "#!/bin/sh\n", 0755)
                                 .file("Editor.app/Contents/Resources/big.bin", big)
                                 .symlink("Editor.app/Contents/Current", "Resources")
                                 .bytes())
                << "the same input gives the same bytes";
        }
        const auto entries = readBack(bytes);
        const auto* executable = named(entries, "Editor.app/Contents/MacOS/Editor");
        ASSERT_TRUE(executable);
        EXPECT_EQ(executable->bytes, "#!/bin/sh\n");
        EXPECT_EQ(executable->mode & 0777, 0755u);
        ASSERT_TRUE(named(entries, "Editor.app/Contents/Resources/big.bin"));
        const auto& read = named(entries, "Editor.app/Contents/Resources/big.bin")->bytes;
        EXPECT_EQ(read.size(), big.size());
        EXPECT_TRUE(read == big);
        ASSERT_TRUE(named(entries, "Editor.app/Contents/Current"));
        EXPECT_EQ(named(entries, "Editor.app/Contents/Current")->symlink, "Resources");
    }
    EXPECT_THROW(ArchiveBuilder(ArchiveKind::zip, ArchiveCompression::gzip), std::logic_error);
    EXPECT_THROW(ArchiveBuilder(ArchiveKind::zip).hardLink("a", "b"), std::logic_error);
    EXPECT_THROW(ArchiveBuilder(ArchiveKind::zip).device("a", 1, 3), std::logic_error);
}

TEST(ArchiveBuilder, HostileEntriesAreStoredExactlyAsAsked) {
    for (const auto kind : {ArchiveKind::tar, ArchiveKind::zip}) {
        SCOPED_TRACE(kind == ArchiveKind::tar ? "tar" : "zip");
        ArchiveBuilder builder(kind);
        builder.file("/tmp/absolute", "a")
            .file("payload/../../escape", "e")
            .symlink("up", "/tmp")
            .file("up/written-through", "w");
        if (kind == ArchiveKind::tar) {
            builder.hardLink("passwd", "/etc/passwd")
                .device("dev/null", 1, 3)
                .device("dev/sda", 8, 0, true);
        }
        const auto entries = readBack(builder.bytes());
        ASSERT_TRUE(named(entries, "/tmp/absolute"));
        ASSERT_TRUE(named(entries, "payload/../../escape"));
        ASSERT_TRUE(named(entries, "up"));
        EXPECT_EQ(named(entries, "up")->symlink, "/tmp");
        ASSERT_TRUE(named(entries, "up/written-through"));
        EXPECT_LT(named(entries, "up") - entries.data(),
                  named(entries, "up/written-through") - entries.data());
        if (kind == ArchiveKind::tar) {
            ASSERT_TRUE(named(entries, "passwd"));
            EXPECT_EQ(named(entries, "passwd")->hardlink, "/etc/passwd");
            ASSERT_TRUE(named(entries, "dev/null"));
            EXPECT_EQ(named(entries, "dev/null")->type, static_cast<unsigned>(AE_IFCHR));
            EXPECT_EQ(named(entries, "dev/null")->major, 1u);
            EXPECT_EQ(named(entries, "dev/null")->minor, 3u);
            EXPECT_EQ(named(entries, "dev/sda")->type, static_cast<unsigned>(AE_IFBLK));
        }
    }
}

TEST(ArchiveBuilder, DeclaredSizesLieToEveryReader) {
    TempDir dir;
    const std::string real(5'000, 'z');
    // Zip: the central directory, local header and data descriptor all claim 10 bytes.
    const auto zip = ArchiveBuilder(ArchiveKind::zip)
                         .file("small", "ok")
                         .file("bomb.bin", real)
                         .declaredSize("bomb.bin", 10)
                         .write(dir / "lying.zip");
    std::ifstream zipIn(zip, std::ios::binary);
    const auto zipEntries = readBack(std::string(std::istreambuf_iterator<char>(zipIn), {}));
    ASSERT_TRUE(named(zipEntries, "bomb.bin"));
    EXPECT_EQ(named(zipEntries, "bomb.bin")->size, 10);
    EXPECT_EQ(named(zipEntries, "small")->bytes, "ok");
    const auto listing = run7z({"l", "-slt", zip.string()});
    EXPECT_NE(listing.stdout.find("Path = bomb.bin\nFolder = -\nSize = 10\n"), std::string::npos)
        << listing.stdout;

    // Tar and cpio: the header claims more than the entry holds, so the archive reads short.
    const struct {
        ArchiveKind kind;
        ArchiveCompression compression;
    } shortCases[] = {{ArchiveKind::tar, ArchiveCompression::none},
                      {ArchiveKind::tar, ArchiveCompression::gzip},
                      {ArchiveKind::cpio, ArchiveCompression::none}};
    for (const auto& c : shortCases) {
        const auto entries = readBack(ArchiveBuilder(c.kind, c.compression)
                                          .file("first", "1234567890")
                                          .declaredSize("first", 1'000'000)
                                          .file("second", "2")
                                          .bytes());
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().name, "first");
        EXPECT_EQ(entries.front().size, 1'000'000);
        EXPECT_FALSE(named(entries, "second"));
    }
    EXPECT_THROW(ArchiveBuilder(ArchiveKind::xar).declaredSize("a", 1), std::logic_error);
}

TEST(ArchiveBuilder, ApplicationZippedWithItsParentFolderAndDiskImagesOpenIn7z) {
    TempDir dir;
    const auto app =
        BundleBuilder("Editor")
            .info({{"CFBundleIdentifier", "com.example.Editor"},
                   {"CFBundleShortVersionString", "2.0"}})
            .executableBytes(MachOBuilder::universal({MachOBuilder::kArm64, MachOBuilder::kX86_64}))
            .file("Contents/Resources/big.bin", std::string(70'000, 'x'))
            .build(dir / "src/Editor 2.0");
    const auto info = dir.read("src/Editor 2.0/Editor.app/Contents/Info.plist");
    const struct {
        const char* file;
        ArchiveKind kind;
    } cases[] = {{"Editor.zip", ArchiveKind::zip},
                 {"Editor.tar", ArchiveKind::tar},
                 {"Editor.dmg", ArchiveKind::iso9660},
                 {"Editor.xar", ArchiveKind::xar}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto archive = ArchiveBuilder(c.kind)
                                 .tree(dir / "src/Editor 2.0", "Editor 2.0")
                                 .write(dir / "out" / c.file);
        const auto into = dir / "x" / c.file;
        const auto result = run7z({"x", "-y", "-o" + into.string(), archive.string()});
        ASSERT_EQ(result.status, 0) << result.stdout << result.stderr;
        std::ifstream extracted(into / "Editor 2.0/Editor.app/Contents/Info.plist",
                                std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(extracted), {}), info);
        EXPECT_TRUE(fs::is_regular_file(into / "Editor 2.0/Editor.app/Contents/MacOS/Editor"));
        std::error_code error;
        EXPECT_EQ(fs::file_size(into / "Editor 2.0/Editor.app/Contents/Resources/big.bin", error),
                  70'000u);
    }
    EXPECT_TRUE(fs::exists(app));
}

TEST(FlatPackageBuilder, ProductArchiveHoldsDistributionComponentsAndPayload) {
    TempDir dir;
    const auto app = BundleBuilder("Editor")
                         .set("CFBundleIdentifier", "com.example.Editor")
                         .build(dir / "payload");
    const auto packageInfo = FlatPackageBuilder::packageInfo(
        "com.example.editor.pkg", "2.1", {{"com.example.Editor", "2.1", "210", "./Editor.app"}});
    const auto distribution = FlatPackageBuilder::distributionXml(
        "Editor & Co", {"com.example.editor.pkg=2.1"}, {{"com.example.Editor", "2.1", ""}});
    const auto package =
        FlatPackageBuilder()
            .distribution(distribution)
            .component("Editor.pkg", packageInfo, FlatPackageBuilder::payloadOf(app))
            .write(dir / "Editor.pkg");

    std::ifstream in(package, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.substr(0, 4), "xar!");
    const auto entries = readBack(bytes);
    ASSERT_TRUE(named(entries, "Distribution"));
    EXPECT_EQ(named(entries, "Distribution")->bytes, distribution);
    EXPECT_NE(distribution.find("<title>Editor &amp; Co</title>"), std::string::npos);
    EXPECT_NE(distribution.find("<pkg-ref id=\"com.example.editor.pkg\" version=\"2.1\"/>"),
              std::string::npos);
    EXPECT_NE(
        distribution.find("<bundle id=\"com.example.Editor\" CFBundleShortVersionString=\"2.1\" "
                          "path=\"./Application.app\"/>"),
        std::string::npos);
    ASSERT_TRUE(named(entries, "Editor.pkg/PackageInfo"));
    EXPECT_NE(
        named(entries, "Editor.pkg/PackageInfo")
            ->bytes.find("<bundle id=\"com.example.Editor\" CFBundleShortVersionString=\"2.1\" "
                         "CFBundleVersion=\"210\" path=\"./Editor.app\"/>"),
        std::string::npos);
    ASSERT_TRUE(named(entries, "Editor.pkg/Payload"));
    const auto payload = readBack(named(entries, "Editor.pkg/Payload")->bytes);
    ASSERT_TRUE(named(payload, "./Editor.app/Contents/Info.plist"));
    EXPECT_EQ(named(payload, "./Editor.app/Contents/Info.plist")->bytes,
              dir.read("payload/Editor.app/Contents/Info.plist"));

    const auto listing = run7z({"l", package.string()});
    EXPECT_NE(listing.stdout.find("Editor.pkg/PackageInfo"), std::string::npos) << listing.stdout;

    const auto lone = readBack(FlatPackageBuilder().topLevelComponent(packageInfo).bytes());
    ASSERT_TRUE(named(lone, "PackageInfo"));
    ASSERT_TRUE(named(lone, "Payload"));
    EXPECT_TRUE(readBack(named(lone, "Payload")->bytes).empty());
}

TEST(FlatPackageBuilder, ExternalEntityIsDeclaredAndReferencedInTheRoot) {
    const auto document = FlatPackageBuilder::withExternalEntity(
        FlatPackageBuilder::packageInfo("p", "1", {}), "file:///etc/hostname");
    EXPECT_EQ(document.find("<?xml"), 0u);
    const auto doctype = document.find(
        "<!DOCTYPE pkg-info [\n  <!ENTITY external SYSTEM "
        "\"file:///etc/hostname\">\n]>\n<pkg-info ");
    ASSERT_NE(doctype, std::string::npos);
    EXPECT_NE(document.find("auth=\"root\">&external;\n    <payload"), std::string::npos)
        << document;
    EXPECT_THROW(FlatPackageBuilder::withExternalEntity("<root/>", "x"), std::invalid_argument);
}

TEST(MachOBuilder, ThinAndFatHeadersCarryTheChosenCpuTypes) {
    TempDir dir;
    const auto thin = dir.write("thin", MachOBuilder(MachOBuilder::kArm64).subtype(2).build());
    const auto fat = dir.write(
        "fat",
        MachOBuilder::fat({{MachOBuilder::kX86_64, MachOBuilder(MachOBuilder::kX86_64).build(), 8},
                           {MachOBuilder::kArm64, MachOBuilder(MachOBuilder::kArm64).build()}}));
    const auto universal = dir.write(
        "universal", MachOBuilder::universal({MachOBuilder::kArm64, MachOBuilder::kX86_64}));

    const auto slicesOf = [](const fs::path& file) {
        std::vector<std::pair<std::int32_t, std::int32_t>> found;
        const auto opened = macho::MachOFile::open(file);
        EXPECT_TRUE(opened);
        const auto table = opened ? opened->slices() : std::nullopt;
        EXPECT_TRUE(table);
        for (const auto& slice : table ? table->slices : std::vector<macho::Slice>{}) {
            found.emplace_back(slice.cpuType, slice.cpuSubtype);
            EXPECT_TRUE(opened->image(slice)) << file;
        }
        return found;
    };
    using Types = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // The reader takes a thin file's subtype as 0; the header holds the one asked for.
    EXPECT_EQ(slicesOf(thin), (Types{{MachOBuilder::kArm64, 0}}));
    const auto thinBytes = MachOBuilder(MachOBuilder::kX86_64).subtype(8).build();
    const std::vector<std::uint8_t> header(thinBytes.begin(), thinBytes.begin() + 12);
    EXPECT_EQ(macho::readLittleEndian32(header, 4), 0x01000007u);
    EXPECT_EQ(macho::readLittleEndian32(header, 8), 8u);
    EXPECT_EQ(slicesOf(fat), (Types{{MachOBuilder::kX86_64, 8}, {MachOBuilder::kArm64, 0}}));
    EXPECT_EQ(slicesOf(universal), (Types{{MachOBuilder::kArm64, 0}, {MachOBuilder::kX86_64, 0}}));
}

TEST(Ed25519Signer, SignaturesVerifyAndTheBase64FormsDecodeToTheRawBytes) {
    const auto keys = Ed25519KeyPair::make();
    const std::string download = "archive bytes";
    const auto signature = keys.sign(download);
    ASSERT_EQ(signature.size(), 64u);
    const std::vector<std::uint8_t> data(download.begin(), download.end());
    EXPECT_TRUE(CuratedSigning::verify(data, signature, keys.publicKey));
    EXPECT_FALSE(
        CuratedSigning::verify(data, Ed25519KeyPair::make().sign(download), keys.publicKey));

    const auto decode = [](const std::string& text) {
        std::vector<std::uint8_t> raw(text.size());
        const int length =
            EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        raw.resize(static_cast<std::size_t>(std::max(length, 0)));
        return raw;
    };
    const auto proof = keys.signatureBase64(download);
    ASSERT_EQ(proof.size(), 88u);
    auto raw = decode(proof);
    raw.resize(64);  // the decoder counts the padding as zero bytes
    EXPECT_EQ(raw, signature);
    const auto publicText = keys.publicKeyBase64();
    ASSERT_EQ(publicText.size(), 44u);
    raw = decode(publicText);
    raw.resize(32);
    EXPECT_EQ(raw, keys.publicKey);
    EXPECT_EQ(publicText, CuratedSigning::publicKeyBase64(keys.privateKey));
    EXPECT_EQ(Ed25519KeyPair::fromSeed(keys.privateKey).publicKey, keys.publicKey);
    EXPECT_EQ(base64("any carnal pleas"), "YW55IGNhcm5hbCBwbGVhcw==");
}

}  // namespace
}  // namespace quellmark::testing
