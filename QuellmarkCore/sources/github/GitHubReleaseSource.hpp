#pragma once
// The GitHub release source's records and rules: GitHub's release records as its REST API
// describes them, the owner of an app's own feed address, the choice of the download for this
// Mac among a release's files (assets), and the reading of versions from tags together with the
// choice of the releases offered to the installed flavour. All of them are pure functions of
// names and lists; none touches the network.
//
// Asset rules (GitHubAssetRules.cpp): a release may list several products, builds for other
// systems, processor and macOS variants, checksums and signatures side by side. The wanted keys
// stand for the installed application (`assetKey` of its shipping names, or the desktop-release
// table's keys); `assetsForApp` narrows a release to them, `macCandidates` to Mac builds, and
// `selectAsset` scores what is left (this Mac's processor 8, "universal" 6, a Mac word 3, zip 2,
// disk image 1, tarball 0, package -1) and breaks ties by the macOS range in the name, then the
// version in the name, then the one plain build beside its processor variants; it never guesses.
//
// Version rules (GitHubReleaseVersions.cpp): a tag's house style ("v1.2", "release-1.4",
// "myapp-v1.2.3", "pkg@1.2.3", "1.4.2-2024-03-18-1187") is read down to the version, and a
// release is offered only in the installed flavour and only when its download does not carry
// another release's version.
//
// Filters keep their input order. Only `macCandidates` and `selectAsset` throw
// (`GitHubSourceError` `noCompatibleAsset` or `ambiguousAssets`); every other rule answers with
// an empty list or none.
//
// Thread contract: static pure functions; word sets and patterns are built once, thread-safely;
// any thread.

#include "QuellmarkCore/install/ArchiveFormat.hpp"
#include "QuellmarkCore/models/GitHubRepository.hpp"
#include "QuellmarkCore/networking/GitHubAPI.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct InstalledApp;

class GitHubReleaseSource {
  public:
    /// One release as GitHub's REST API describes it; read strictly, never written.
    struct Release {
        /// One uploaded file of a release.
        struct Asset {
            std::string name;                  // "name"
            std::string downloadURL;           // "browser_download_url"
            std::optional<std::int64_t> size;  // "size", bytes; absent or null gives none

            friend bool operator==(const Asset&, const Asset&) = default;
        };

        std::string tagName;                     // "tag_name"
        std::optional<std::string> name;         // "name"; absent or null gives none
        bool draft = false;                      // "draft"
        bool prerelease = false;                 // "prerelease"
        std::string htmlURL;                     // "html_url"
        std::optional<std::string> body;         // "body"
        std::vector<Asset> assets;               // "assets"
        std::optional<std::string> publishedAt;  // "published_at", parsed only when used

        friend bool operator==(const Release&, const Release&) = default;
    };
    using Asset = Release::Asset;
    /// Asset keys that stand for the installed application.
    using AssetKeys = std::set<std::string, std::less<>>;

    // --- Records ---

    /// A JSON list of releases. A document that is not a list, or any release or asset with a
    /// required member missing or of the wrong type, throws JsonDecodeError: the whole list
    /// fails. Members the records do not name are ignored.
    static std::vector<Release> decodeReleases(std::string_view json);

    // --- Repository identity ---

    /// The GitHub account that publishes a feed address: the account of a project-pages host
    /// ("acme.github.io", lower-cased as hosts are), or the first path piece of an address on the
    /// web host (with or without "www.") or a raw-file host when the path has two pieces or more.
    /// None for any other address, or none.
    static std::optional<std::string> feedOwner(const std::optional<Url>& address,
                                                const GitHubHosts& hosts = {});

    // --- Assets ---

    /// The application's name, then its bundle's file name without extension and without a
    /// trailing version (" 2.1.0", "_v3.10") unless removing it would leave nothing.
    static std::array<std::string, 2> shippingNames(const InstalledApp& app);
    /// zip, dmg, pkg, and tar.gz, tar.bz2, tar.xz, tgz, txz, tbz, tbz2 as tarballs; a bare
    /// .tar or .gz is none. The case of the name does not matter.
    static std::optional<ArchiveFormat> assetFormat(std::string_view name);
    /// The name without its archive extensions ("App-1.2.tar.gz" gives "App-1.2"); the name
    /// itself when it has no archive format.
    static std::string assetStem(std::string_view name);
    /// The stem lower-cased with only its letters and digits ("App-1.2.dmg" gives "app12").
    static std::string assetKey(std::string_view name);
    /// For the repositories whose releases carry several products: the desktop app's keys.
    static std::optional<AssetKeys> requiredAssetNames(const GitHubRepository& repository);
    /// The one archive format the desktop app of such a repository is accepted in.
    static std::optional<ArchiveFormat> desktopAssetFormat(const GitHubRepository& repository);
    /// The release with only the desktop app's assets (unchanged for other repositories).
    static Release desktopRelease(const Release& release, const GitHubRepository& repository);
    static bool isDesktopAsset(std::string_view name, const GitHubRepository& repository);
    /// Some wanted key starts the name's key, followed by nothing, a digit, "v" and a digit, or
    /// a platform word: "app" accepts "app123", "appv2", "appx64", and refuses "appcli".
    static bool namesApp(std::string_view name, const AssetKeys& wanted);
    /// Takes a lower-cased name: an extension or a word of another operating system.
    static bool isForeignPlatformFile(std::string_view loweredName);
    /// Takes a lower-cased name: a disk image, ".app." or a Mac word.
    static bool namesTheMac(std::string_view loweredName);
    /// The assets that can be a Mac download, in preference order; throws `noCompatibleAsset`
    /// when none can.
    static std::vector<Asset> macCandidates(const std::vector<Asset>& assets);
    /// The application's assets in a release that mixes it with other products; empty when there
    /// is nothing to separate or no Mac build of the application among them.
    static std::vector<Asset> withoutOtherProducts(const std::vector<Asset>& assets,
                                                   const AssetKeys& wanted);
    /// The assets that belong to the application; may be empty (callers then take them all).
    static std::vector<Asset> assetsForApp(const std::vector<Asset>& assets,
                                           const AssetKeys& wanted);
    /// On "x86_64" only: the first Mac build when every Mac build is for Apple silicon.
    static std::optional<Asset> appleSiliconOnlyAsset(const std::vector<Asset>& assets,
                                                      std::string_view architecture);
    /// Whether the name carries the version as a whole number (not inside a longer one).
    static bool carriesVersion(std::string_view name, std::string_view version);
    /// The one build that ends with the version when every other is it plus a processor word.
    static std::optional<Asset> plainBuild(const std::vector<Asset>& assets,
                                           std::string_view version);
    /// The download for this Mac (`macOS` is its major version, `DownloadMacOS`).
    static Asset selectAsset(const std::vector<Asset>& assets, std::string_view architecture,
                             std::string_view version, int macOS);

    // --- Versions ---

    /// The version a tag states, without "release-", "version-", a "v" before a digit, or a
    /// product name before "-", "_" or "@"; the trimmed tag when it states none of those forms.
    static std::string version(std::string_view tag);
    /// The release's version: a dated tag cut at its date, or the title's dotted number when
    /// the tag holds no ".".
    static std::string version(std::string_view tag, const std::optional<std::string>& name);
    /// The build number after the date of a dated tag ("1.4.2-2024-03-18-1187" gives "1187").
    static std::optional<std::string> build(std::string_view tag,
                                            const std::optional<std::string>& name);
    /// The flavour words that the page proves: both the flavoured and the plain release carry a
    /// download for this Mac.
    static std::set<std::string> flavourWords(const std::vector<Release>& among,
                                              const AssetKeys& wanted,
                                              std::string_view architecture, int macOS);
    /// The candidates offered to the installation whose version text is `flavourOf`, in
    /// candidate order; `among` is every release of the page.
    static std::vector<Release> offered(const std::vector<Release>& candidates,
                                        const std::vector<Release>& among, const AssetKeys& wanted,
                                        std::string_view architecture,
                                        const std::optional<std::string>& flavourOf, int macOS);
};

/// JSON: the API's members; see `GitHubReleaseSource::decodeReleases`.
void from_json(const nlohmann::json& j, GitHubReleaseSource::Release& release);
void from_json(const nlohmann::json& j, GitHubReleaseSource::Release::Asset& asset);

}  // namespace quellmark
