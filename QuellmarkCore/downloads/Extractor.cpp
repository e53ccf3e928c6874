#include "QuellmarkCore/downloads/Extractor.hpp"

#include "QuellmarkCore/install/ArchiveFormat.hpp"
#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/install/PayloadFlavour.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace quellmark {

namespace {

namespace fs = std::filesystem;

std::string extractLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool extractIsLink(const fs::path& entry) {
    std::error_code ec;
    const bool link = fs::is_symlink(entry, ec);
    return !ec && link;
}

// The root with links resolved, the prefix every entry inside it has.
std::string extractReference(const fs::path& root) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(root, ec);
    return (ec ? root.lexically_normal() : resolved).string();
}

bool extractLiesInside(const fs::path& entry, const std::string& reference) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(entry, ec);
    if (ec) return false;
    const std::string path = resolved.string();
    return path.size() > reference.size() + 1 && path.compare(0, reference.size(), reference) == 0 &&
           path[reference.size()] == '/';
}

// A folder's entries in name order; a folder that cannot be listed (or a plain file) is empty.
std::vector<fs::path> extractListing(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return entries;
    for (const auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::vector<fs::path> extractCandidates(const fs::path& folder, const std::string& reference,
                                        bool applicationsOnly = false) {
    std::vector<fs::path> found;
    for (const auto& entry : extractListing(folder)) {
        const std::string ext = extractLower(entry.extension().string());
        if (ext != ".app" && (applicationsOnly || ext != ".pkg")) continue;
        if (extractIsLink(entry) || !extractLiesInside(entry, reference)) continue;
        found.push_back(entry);
    }
    return found;
}

std::optional<fs::path> extractChoose(const std::vector<fs::path>& candidates,
                                      const std::optional<std::string>& preferring,
                                      const Extractor::BundleReading& readBundle) {
    if (candidates.empty()) return std::nullopt;
    if (preferring && candidates.size() >= 2 && readBundle) {
        for (const auto& candidate : candidates) {
            const auto facts = readBundle(candidate);
            if (facts && facts->id == *preferring) return candidate;
        }
    }
    return candidates.front();
}

// The folders one level down that the search may enter.
std::vector<fs::path> extractSubfolders(const fs::path& root, const std::string& reference) {
    std::vector<fs::path> folders;
    for (const auto& entry : extractListing(root)) {
        if (extractIsLink(entry) || !extractLiesInside(entry, reference)) continue;
        folders.push_back(entry);
    }
    return folders;
}

fs::path extractBuildsCheck(const fs::path& root, const std::string& reference, const fs::path& first,
                            const InstalledApp& installed, const Extractor::BundleReading& readBundle) {
    if (!readBundle) return first;
    const auto firstFacts = readBundle(first);
    if (!firstFacts || firstFacts->id != installed.id) return first;

    std::vector<fs::path> bundles = extractCandidates(root, reference, true);
    for (const auto& folder : extractSubfolders(root, reference)) {
        const auto inner = extractCandidates(folder, reference, true);
        bundles.insert(bundles.end(), inner.begin(), inner.end());
    }
    std::vector<fs::path> kept;
    std::vector<PayloadFlavour::Build> builds;
    const std::string rootPrefix = root.lexically_normal().string() + "/";
    for (const auto& bundle : bundles) {
        const auto facts = readBundle(bundle);
        if (!facts || facts->id != installed.id) continue;
        const std::string path = bundle.lexically_normal().string();
        fs::path place = path.rfind(rootPrefix, 0) == 0 ? fs::path(path.substr(rootPrefix.size()))
                                                        : bundle.filename();
        place.replace_extension();
        kept.push_back(bundle);
        builds.push_back({place.string(), facts->shortVersion, facts->buildVersion});
    }
    if (kept.size() < 2) return first;
    const auto listed = std::find_if(kept.begin(), kept.end(), [&](const fs::path& p) {
        return p.lexically_normal() == first.lexically_normal();
    });
    if (listed == kept.end()) return first;
    const PayloadFlavour::Build installedBuild{installed.path.filePath().stem().string(),
                                               installed.shortVersion, installed.buildVersion};
    const auto choice = PayloadFlavour::choose(builds, static_cast<std::size_t>(listed - kept.begin()),
                                               installedBuild);
    if (std::holds_alternative<PayloadFlavour::Ambiguous>(choice)) throw ExtractError::ambiguousBuild();
    return kept.at(std::get<PayloadFlavour::Chosen>(choice).index);
}

ExtractedPayload extractOpen(const fs::path& download, const fs::path& work,
                             const std::optional<std::string>& preferring, const InstalledApp* installed,
                             const Extractor::Options& options, const ExtractCancellationTest& isCancelled,
                             bool allowNesting);

// The one archive directly inside `root`, opened into `nested`; none or several: `noAppFound`.
ExtractedPayload extractNested(const fs::path& root, const fs::path& work,
                               const std::optional<std::string>& preferring, const InstalledApp* installed,
                               const Extractor::Options& options, const ExtractCancellationTest& isCancelled) {
    const std::string reference = extractReference(root);
    std::vector<fs::path> archives;
    for (const auto& entry : extractListing(root)) {
        const auto format = archive_format::of(Url::fileUrl(fs::absolute(entry)));
        if (!format || *format == ArchiveFormat::package) continue;
        if (extractIsLink(entry) || !extractLiesInside(entry, reference)) continue;
        archives.push_back(entry);
    }
    if (archives.size() != 1) throw ExtractError::noAppFound();
    auto payload = extractOpen(archives.front(), work / "nested", preferring, installed, options, isCancelled,
                               false);
    payload.relativePath.reset();
    return payload;
}

// The disk image tool and sleep the options name, or the standard ones.
DiskImageToolRun extractImageTool(const Extractor::Options& options) {
    if (options.diskImageTool) return options.diskImageTool;
    DiskImageTool::Settings settings = DiskImageTool::standard().settings();
    settings.diskSpace = options.diskSpace;
    settings.limits = options.limits;
    return DiskImageTool(std::move(settings)).runner();
}

DiskImageSleep extractSleep(const Extractor::Options& options) {
    return options.sleep ? options.sleep : DiskImageSleep(diskImageSleep);
}

// The payload is installed elsewhere, so none of its links may lead out of it, even to a place
// that is inside the work folder now.
void extractRequireLinksInside(const fs::path& payload) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(payload, ec))) return;
    const fs::path root = fs::canonical(payload, ec);
    if (ec) throw ExtractError::toolFailed("the payload " + payload.filename().string() + " cannot be read: " + ec.message());
    if (const auto leaving = archive_unpacker::linkLeading(root)) {
        throw ExtractError::toolFailed("the payload " + payload.filename().string() +
                                       " holds a link leading outside it: " + *leaving);
    }
}

// Searches `root` and validates the payload; on `noAppFound` with nesting allowed, opens the one
// archive directly inside it.
ExtractedPayload extractSearch(const fs::path& root, const fs::path& work,
                               const std::optional<std::string>& preferring, const InstalledApp* installed,
                               const Extractor::Options& options, const ExtractCancellationTest& isCancelled,
                               bool allowNesting, const std::function<fs::path(const fs::path&)>& takeOut) {
    try {
        const fs::path payload = Extractor::findPayload(root, preferring, installed, options.readBundle);
        const std::string relative = Extractor::relativePath(payload, root);
        auto validated = Extractor::validatedPayload(takeOut(payload), relative);
        extractRequireLinksInside(validated.url);
        return validated;
    } catch (const ExtractError& error) {
        if (error.kind() != ExtractErrorKind::noAppFound || !allowNesting) throw;
    }
    return extractNested(root, work, preferring, installed, options, isCancelled);
}

ExtractedPayload extractOpen(const fs::path& download, const fs::path& work,
                             const std::optional<std::string>& preferring, const InstalledApp* installed,
                             const Extractor::Options& options, const ExtractCancellationTest& isCancelled,
                             bool allowNesting) {
    const DiskImageToolRun tool = extractImageTool(options);
    const DiskImageSleep sleep = extractSleep(options);
    const fs::path mount = work / "mount";
    // Leftovers of an earlier, interrupted extraction into the same folder.
    DiskImageMounts::detachOwnMount(mount, tool, sleep);
    DiskImageMounts::detachOwnMount(work / "nested" / "mount", tool, sleep);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    fs::create_directories(work);
    const auto format = archive_format::of(Url::fileUrl(fs::absolute(download)));
    const bool diskImage = format && *format == ArchiveFormat::dmg;
    try {
        if (!format || *format == ArchiveFormat::package) throw ExtractError::unsupportedFormat();
        if (diskImage) {
            try {
                Extractor::attach(download, mount, isCancelled, tool, sleep);
            } catch (const ExtractError& error) {
                if (error.kind() == ExtractErrorKind::toolFailed && Extractor::requiresLicenseAgreement(error.text())) {
                    throw ExtractError::licenseAgreementRequired();
                }
                throw;
            }
            // The payload is copied out of the image, next to the mount folder.
            auto payload = extractSearch(mount, work, preferring, installed, options, isCancelled, allowNesting,
                                         [&](const fs::path& found) {
                                             const fs::path copy = work / found.filename();
                                             fs::copy(found, copy,
                                                      fs::copy_options::recursive | fs::copy_options::copy_symlinks);
                                             return copy;
                                         });
            DiskImageMounts::detachOwnMount(mount, tool, sleep);
            return payload;
        }
        const auto space = options.diskSpace ? options.diskSpace : DiskSpace::system();
        archive_unpacker::unpack(download, *format, work, isCancelled, *space, options.limits);
        return extractSearch(work, work, preferring, installed, options, isCancelled, allowNesting,
                             [](const fs::path& found) { return found; });
    } catch (...) {
        if (diskImage) DiskImageMounts::detachOwnMount(mount, tool, sleep);
        fs::remove_all(work, ignored);
        throw;
    }
}

}  // namespace

ExtractedPayload Extractor::extractApp(const fs::path& download, const fs::path& workDirectory,
                                       const std::optional<std::string>& preferring,
                                       const InstalledApp* installed, const Options& options,
                                       const ExtractCancellationTest& isCancelled) {
    return extractOpen(download, workDirectory, preferring, installed, options, isCancelled, true);
}

fs::path Extractor::findPayload(const fs::path& root, const std::optional<std::string>& preferring,
                                const InstalledApp* installed, const BundleReading& readBundle) {
    const std::string reference = extractReference(root);
    std::optional<fs::path> first = extractChoose(extractCandidates(root, reference), preferring, readBundle);
    if (!first) {
        for (const auto& folder : extractSubfolders(root, reference)) {
            first = extractChoose(extractCandidates(folder, reference), preferring, readBundle);
            if (first) break;
        }
    }
    if (!first) throw ExtractError::noAppFound();
    if (installed == nullptr) return *first;
    return extractBuildsCheck(root, reference, *first, *installed, readBundle);
}

std::string Extractor::relativePath(const fs::path& payload, const fs::path& root) {
    const std::string path = payload.lexically_normal().string();
    const std::string prefix = root.lexically_normal().string() + "/";
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) {
        return path.substr(prefix.size());
    }
    return payload.filename().string();
}

ExtractedPayload Extractor::validatedPayload(const fs::path& payload, const std::string& relativePath) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto slash = relativePath.find('/', start);
        pieces.push_back(relativePath.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const bool unsafe = pieces.size() > 2 || std::any_of(pieces.begin(), pieces.end(), [](const std::string& p) {
                            return p.empty() || p == "..";
                        });
    if (unsafe) throw ExtractError::noAppFound();
    return ExtractedPayload{payload, relativePath};
}

}  // namespace quellmark
