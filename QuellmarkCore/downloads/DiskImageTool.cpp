#include "QuellmarkCore/downloads/DiskImageTool.hpp"

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <stop_token>
#include <system_error>
#include <thread>

namespace quellmark {

namespace {

namespace fs = std::filesystem;

// A failure of one verb: the exit status it reports and what it printed.
struct ImageToolFailure {
    int status = 1;
    std::string output;
};

// Partition maps and containers: an image 7-Zip opens only as one of these holds no file system
// it reads.
const std::set<std::string, std::less<>>& imagePartitionMaps() {
    static const std::set<std::string, std::less<>> types = {"Dmg", "APM", "GPT", "MBR"};
    return types;
}

// ---- 7-Zip runs ----

// Turns the polled cancellation test into a stop request while a run is under way.
class ImageCancelWatch {
  public:
    explicit ImageCancelWatch(const ExtractCancellationTest& isCancelled) {
        if (!isCancelled) return;
        watcher_ = std::jthread([this, isCancelled](std::stop_token done) {
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            while (!done.stop_requested()) {
                if (isCancelled()) {
                    source_.request_stop();
                    return;
                }
                wake.wait_for(lock, done, std::chrono::milliseconds(100), [] { return false; });
            }
        });
    }
    std::stop_token token() const { return source_.get_token(); }

  private:
    std::stop_source source_;
    std::jthread watcher_;
};

CommandResult sevenZip(const DiskImageTool::Settings& settings, std::vector<std::string> arguments,
                       const ExtractCancellationTest& isCancelled) {
    if (isCancelled && isCancelled()) throw CancelledError();
    // Names come out as UTF-8 whatever this process's locale is.
    std::map<std::string, std::string> environment{{"LC_ALL", "C.UTF-8"}};
    // A listing of a large image is long; it is read whole, within a cap far above any bundle.
    constexpr std::int64_t outputLimit = std::int64_t{512} << 20;
    // A small image may name a decoder dictionary of gigabytes: the address space of 7-Zip is
    // bounded, through prlimit, so such an image fails instead of taking the memory.
    std::filesystem::path executable = settings.sevenZip;
    if (settings.memoryLimitBytes && !settings.limiter.empty()) {
        arguments.insert(arguments.begin(), {fmt::format("--as={}", *settings.memoryLimitBytes), "--",
                                             settings.sevenZip.string()});
        executable = settings.limiter;
    }
    const CommandRequest request(executable, std::move(arguments), std::move(environment), outputLimit,
                                 settings.timeoutSeconds);
    ImageCancelWatch watch(isCancelled);
    CommandResult result = SystemCommandExecutor::run(request, watch.token());
    if (isCancelled && isCancelled()) throw CancelledError();
    return result;
}

std::string sevenZipOutput(const CommandResult& result) {
    std::string output = result.stdout;
    if (!output.empty() && !result.stderr.empty() && output.back() != '\n') output += '\n';
    return output + result.stderr;
}

// ---- 7-Zip's technical listing ----

struct ImageListing {
    /// The archive types of the opened levels, outermost first ("Dmg", "HFS").
    std::vector<std::string> types;
    /// One map of "Key = Value" lines per entry.
    std::vector<std::map<std::string, std::string, std::less<>>> entries;
};

ImageListing parseImageListing(std::string_view text) {
    ImageListing listing;
    bool inEntries = false;
    std::map<std::string, std::string, std::less<>> current;
    auto flush = [&] {
        if (!current.empty()) listing.entries.push_back(std::move(current));
        current.clear();
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (!inEntries) {
            if (line.rfind("----------", 0) == 0) {
                inEntries = true;
            } else if (line.rfind("Type = ", 0) == 0) {
                listing.types.emplace_back(line.substr(7));
            }
            continue;
        }
        if (line.empty()) {
            flush();
            continue;
        }
        const auto equals = line.find(" = ");
        if (equals == std::string_view::npos) {
            // A key without a value ends in " =".
            if (line.size() >= 2 && line.substr(line.size() - 2) == " =") {
                current[std::string(line.substr(0, line.size() - 2))] = "";
                continue;
            }
            if (line.rfind("Warnings:", 0) == 0 || line.rfind("Errors:", 0) == 0) continue;
            // A name broken over lines; the unpacked tree is checked again anyway.
            throw ImageToolFailure{1, "the disk image lists an entry that cannot be read: " + std::string(line)};
        }
        const std::string key(line.substr(0, equals));
        if (key == "Path") flush();
        current[key] = std::string(line.substr(equals + 3));
    }
    flush();
    return listing;
}

std::string listingValue(const std::map<std::string, std::string, std::less<>>& entry, std::string_view key) {
    const auto found = entry.find(key);
    return found == entry.end() ? std::string() : found->second;
}

// A relative link target, taken from the link's own folder, that stays inside the image.
bool imageLinkStaysInside(const fs::path& linkName, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    const fs::path resolved = (linkName.parent_path() / target).lexically_normal();
    return resolved.empty() || *resolved.begin() != "..";
}

void screenListing(const ImageListing& listing, const DiskImageTool::Settings& settings, const fs::path& mountParent,
                   std::uint64_t cap) {
    std::uint64_t bytes = 0;
    std::set<fs::path> links;
    for (const auto& entry : listing.entries) {
        const std::string mode = listingValue(entry, "Mode");
        if (!listingValue(entry, "Symbolic Link").empty() || (!mode.empty() && mode[0] == 'l')) {
            links.insert(fs::path(listingValue(entry, "Path")).lexically_normal());
        }
    }
    if (listing.entries.size() > settings.limits.maxEntries) {
        throw ImageToolFailure{1, fmt::format("the disk image holds more than {} entries", settings.limits.maxEntries)};
    }
    for (const auto& entry : listing.entries) {
        const std::string name = listingValue(entry, "Path");
        if (name.empty() || archive_unpacker::isUnsafeEntryName(name)) {
            throw ImageToolFailure{1, "the disk image names an unsafe path: " + name};
        }
        const std::string mode = listingValue(entry, "Mode");
        if (!mode.empty() && (mode[0] == 'c' || mode[0] == 'b' || mode[0] == 'p' || mode[0] == 's')) {
            throw ImageToolFailure{1, "the disk image holds a device, FIFO or socket: " + name};
        }
        // 7-Zip roots an absolute link inside the folder it unpacks into (the usual link to the
        // Applications folder lands as a link to itself); a relative one must stay inside.
        const std::string link = listingValue(entry, "Symbolic Link");
        if (!link.empty() && link.front() != '/' && !imageLinkStaysInside(name, link)) {
            throw ImageToolFailure{1, "the disk image holds a link leading outside it: " + name + " -> " + link};
        }
        for (fs::path above = fs::path(name).lexically_normal().parent_path(); !above.empty();
             above = above.parent_path()) {
            if (links.count(above) != 0) throw ImageToolFailure{1, "the disk image writes through a link: " + name};
        }
        if (!listingValue(entry, "Hard Link").empty()) {
            throw ImageToolFailure{1, "the disk image holds a hard link: " + name};
        }
        std::uint64_t size = 0;
        const std::string sizeText = listingValue(entry, "Size");
        if (!sizeText.empty()) {
            try {
                size = std::stoull(sizeText);
            } catch (const std::exception&) {
                size = 0;
            }
        }
        bytes += size;
        if (bytes > cap) throw ImageToolFailure{1, fmt::format("the disk image unpacks to more than {} bytes", cap)};
    }
    // The payload is copied out of the mount folder afterwards: the volume holds it twice, and
    // keeps the floor above that.
    const std::uint64_t needed = bytes > std::numeric_limits<std::uint64_t>::max() / 2 ? bytes : bytes * 2;
    const auto space = settings.diskSpace ? settings.diskSpace : DiskSpace::system();
    if (const auto available = space->availableBytes(mountParent); available) {
        const std::int64_t above = *available - settings.limits.minimumFreeBytes;
        if (above < 0 || needed > static_cast<std::uint64_t>(above)) {
            throw ImageToolFailure{
                1, fmt::format("not enough free space to unpack the disk image: {} bytes needed, {} available, "
                               "{} kept free (No space left on device)",
                               needed, *available, settings.limits.minimumFreeBytes)};
        }
    }
}

// The unpacked tree, checked as it landed: links stay inside, no special files, no set-id,
// sticky, group-write or other-write bits, the caps hold.
void checkUnpackedTree(const fs::path& folder, const UnpackLimits& limits, std::uint64_t cap) {
    std::error_code rootError;
    const fs::path root = fs::canonical(folder, rootError);
    if (rootError) throw ImageToolFailure{1, "the unpacked disk image cannot be read: " + rootError.message()};
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) throw ImageToolFailure{1, "the unpacked disk image cannot be read: " + ec.message()};
    for (const auto end = fs::recursive_directory_iterator(); it != end; it.increment(ec)) {
        if (ec) throw ImageToolFailure{1, "the unpacked disk image cannot be read: " + ec.message()};
        const fs::path& entry = it->path();
        const std::string name = entry.lexically_relative(root).string();
        if (++entries > limits.maxEntries) {
            throw ImageToolFailure{1, fmt::format("the disk image holds more than {} entries", limits.maxEntries)};
        }
        struct stat info {};
        if (::lstat(entry.c_str(), &info) != 0) {
            throw ImageToolFailure{1, "the unpacked disk image cannot be read: " + name};
        }
        if (S_ISLNK(info.st_mode)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(entry, linkError);
            // Followed through the other links too, as the system would: a chain of links that
            // each stay inside can still lead out. A loop leads nowhere.
            if (linkError || !archive_unpacker::resolvesInside(root, fs::path(name), true)) {
                throw ImageToolFailure{1, "the disk image holds a link leading outside it: " + name + " -> " +
                                              target.string()};
            }
        } else if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
            if (S_ISREG(info.st_mode)) {
                bytes += static_cast<std::uint64_t>(info.st_size);
                if (bytes > cap) throw ImageToolFailure{1, fmt::format("the disk image unpacks to more than {} bytes", cap)};
            }
            if ((info.st_mode & 07022) != 0) ::chmod(entry.c_str(), info.st_mode & 0755);
        } else {
            throw ImageToolFailure{1, "the disk image holds a device, FIFO or socket: " + name};
        }
    }
}

// ---- the registry ----

struct ImageRecord {
    std::string imagePath;
    std::string device;
    std::string mountPoint;
    std::int64_t ownerUID = 0;
    std::uint64_t folderDevice = 0;
    std::uint64_t folderInode = 0;
};

std::vector<ImageRecord> recordsFrom(const std::string& bytes) {
    std::vector<ImageRecord> records;
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_object() || !json.contains("images") || !json["images"].is_array()) {
        throw std::runtime_error("not a disk image registry");
    }
    for (const auto& item : json["images"]) {
        try {
            // Numbers are taken only as the integers the writer stores: converting a fraction or
            // an out-of-range number is undefined.
            const auto& owner = item.at("ownerUID");
            const auto& folderDevice = item.at("folderDevice");
            const auto& folderInode = item.at("folderInode");
            if (!owner.is_number_integer() ||
                (owner.is_number_unsigned() &&
                 owner.get<std::uint64_t>() >
                     static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) ||
                !folderDevice.is_number_unsigned() || !folderInode.is_number_unsigned()) {
                continue;
            }
            ImageRecord record;
            record.imagePath = item.at("imagePath").get<std::string>();
            record.device = item.at("device").get<std::string>();
            record.mountPoint = item.at("mountPoint").get<std::string>();
            record.ownerUID = owner.get<std::int64_t>();
            record.folderDevice = folderDevice.get<std::uint64_t>();
            record.folderInode = folderInode.get<std::uint64_t>();
            records.push_back(std::move(record));
        } catch (const nlohmann::json::exception&) {
            // One bad record is dropped, never the whole table.
        }
    }
    return records;
}

std::string recordsText(const std::vector<ImageRecord>& records) {
    nlohmann::json images = nlohmann::json::array();
    for (const auto& record : records) {
        images.push_back({{"imagePath", record.imagePath},
                          {"device", record.device},
                          {"mountPoint", record.mountPoint},
                          {"ownerUID", record.ownerUID},
                          {"folderDevice", record.folderDevice},
                          {"folderInode", record.folderInode}});
    }
    return nlohmann::json{{"images", images}}.dump(2) + "\n";
}

// What the registry holds now; a file that cannot be read counts as empty (writers move it aside).
std::vector<ImageRecord> readRecords(const fs::path& registry) {
    const auto bytes = readFileIfSmall(registry, kDefaultMaxFileBytes);
    if (!bytes) return {};
    try {
        return recordsFrom(*bytes);
    } catch (const std::exception&) {
        return {};
    }
}

// The exclusive hold on the registry for one read-modify-write.
class RegistryHold {
  public:
    explicit RegistryHold(const fs::path& registry) : registry_(registry) {
        std::error_code ec;
        fs::create_directories(registry.parent_path(), ec);
        const fs::path lockPath = registry.string() + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            throw ImageToolFailure{1, "the disk image registry cannot be opened: " + std::string(std::strerror(errno))};
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd_);
            throw ImageToolFailure{1,
                                   "the disk image registry is in use: " + std::string(std::strerror(error))};
        }
    }
    ~RegistryHold() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    RegistryHold(const RegistryHold&) = delete;
    RegistryHold& operator=(const RegistryHold&) = delete;

    std::vector<ImageRecord> read() const {
        const auto bytes = readFileIfSmall(registry_, kDefaultMaxFileBytes);
        if (!bytes) return {};
        try {
            return recordsFrom(*bytes);
        } catch (const std::exception&) {
            // Never overwrite what cannot be read: keep it aside and start a fresh table.
            try {
                const auto aside = moveAside(registry_);
                Log::engine().error("The disk image registry could not be read and was moved to {}", aside.string());
            } catch (const std::exception&) {
            }
            return {};
        }
    }
    void write(const std::vector<ImageRecord>& records) const {
        try {
            writeFileAtomically(registry_, recordsText(records));
        } catch (const std::exception& error) {
            throw ImageToolFailure{1, std::string("the disk image registry cannot be written: ") + error.what()};
        }
    }

  private:
    fs::path registry_;
    int fd_ = -1;
};

// ---- verbs ----

// Paths travel in a property list: valid UTF-8 without control characters.
bool isListablePath(const std::string& path) {
    const bool control = std::any_of(path.begin(), path.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
    return !path.empty() && !control && unicode::isValidUtf8(path);
}

void requireListablePath(const std::string& path) {
    if (!isListablePath(path)) {
        throw ImageToolFailure{1, "the path cannot be used for a disk image: " + unicode::sanitizedUtf8(path)};
    }
}

std::string nextDevice(const std::vector<ImageRecord>& records) {
    unsigned highest = 1;
    for (const auto& record : records) {
        constexpr std::string_view prefix = "/dev/disk";
        if (record.device.rfind(prefix, 0) != 0) continue;
        try {
            highest = std::max(highest, static_cast<unsigned>(std::stoul(record.device.substr(prefix.size()))));
        } catch (const std::exception&) {
        }
    }
    return fmt::format("/dev/disk{}", highest + 1);
}

bool sameFolder(const ImageRecord& record) {
    struct stat info {};
    return ::lstat(record.mountPoint.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_dev) == record.folderDevice &&
           static_cast<std::uint64_t>(info.st_ino) == record.folderInode;
}

// Removes the record's folder (only when it is still the folder the attach made) and the record.
void dropRecord(const fs::path& registry, const std::string& device) {
    RegistryHold hold(registry);
    auto records = hold.read();
    const auto found = std::find_if(records.begin(), records.end(), [&](const ImageRecord& r) { return r.device == device; });
    if (found == records.end()) return;
    if (sameFolder(*found)) {
        std::error_code ec;
        fs::remove_all(found->mountPoint, ec);
        if (ec) throw ImageToolFailure{16, "the mount folder " + found->mountPoint + " cannot be removed: " + ec.message()};
    }
    records.erase(found);
    hold.write(records);
}

std::string attachImage(const DiskImageTool::Settings& settings, const std::vector<std::string>& arguments,
                        const ExtractCancellationTest& isCancelled) {
    if (arguments.size() < 2) throw ImageToolFailure{1, "usage: attach IMAGE -mountpoint FOLDER"};
    std::optional<fs::path> mountPoint;
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "-mountpoint" && i + 1 < arguments.size()) {
            mountPoint = arguments[++i];
        } else if (flag != "-nobrowse" && flag != "-readonly" && flag != "-noverify") {
            throw ImageToolFailure{1, "attach does not know the option " + flag};
        }
    }
    if (!mountPoint) throw ImageToolFailure{1, "attach needs -mountpoint: images are attached at a folder given"};
    const fs::path image = fs::absolute(arguments[1]).lexically_normal();
    const fs::path folder = fs::absolute(*mountPoint).lexically_normal();
    requireListablePath(image.string());
    requireListablePath(folder.string());

    const CommandResult listed = sevenZip(settings, {"l", "-slt", "-p", "--", image.string()}, isCancelled);
    if (listed.status != 0) throw ImageToolFailure{listed.status, sevenZipOutput(listed)};
    const ImageListing listing = parseImageListing(listed.stdout);
    if (listing.types.empty() || imagePartitionMaps().count(listing.types.back()) != 0) {
        throw ImageToolFailure{1, fmt::format("7-Zip opens {} only as {}, which holds no file system it reads: "
                                              "no mountable file systems",
                                              image.filename().string(),
                                              listing.types.empty() ? std::string("nothing") : listing.types.back())};
    }
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    std::error_code sizeError;
    const auto imageBytes = fs::file_size(image, sizeError);
    const std::uint64_t cap = settings.limits.byteCap(sizeError ? 0 : static_cast<std::uint64_t>(imageBytes));
    screenListing(listing, settings, folder.parent_path(), cap);

    ImageRecord record;
    {
        RegistryHold hold(settings.registry);
        auto records = hold.read();
        const std::string canonicalFolder = folder.string();
        for (const auto& other : records) {
            if (fs::path(other.mountPoint).lexically_normal() == folder) {
                throw ImageToolFailure{16, "the mount folder " + canonicalFolder +
                                               " is in use: " + std::string(std::strerror(EBUSY))};
            }
        }
        if (::mkdir(folder.c_str(), 0700) != 0) {
            const int error = errno;
            throw ImageToolFailure{1, "the mount folder " + canonicalFolder +
                                          " cannot be made: " + std::string(std::strerror(error))};
        }
        ::chmod(folder.c_str(), 0700);  // whatever the umask
        struct stat info {};
        ::lstat(folder.c_str(), &info);
        record = ImageRecord{image.string(), nextDevice(records), canonicalFolder, static_cast<std::int64_t>(::getuid()),
                             static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
        records.push_back(record);
        try {
            hold.write(records);
        } catch (...) {
            fs::remove_all(folder, ec);
            throw;
        }
    }
    // From here the record is in the table: a crash leaves something the leftover sweep releases.
    // 7-Zip's own link checks (lifted by -snld20) refuse the link through a link that every
    // framework bundle holds; the listing screen above and the tree check below do that work.
    try {
        const CommandResult unpacked =
            sevenZip(settings, {"x", "-y", "-bd", "-snld20", "-p", "-o" + folder.string(), "--", image.string()}, isCancelled);
        if (unpacked.status != 0) throw ImageToolFailure{unpacked.status, sevenZipOutput(unpacked)};
        checkUnpackedTree(folder, settings.limits, cap);
    } catch (...) {
        try {
            dropRecord(settings.registry, record.device);
        } catch (const ImageToolFailure&) {
            // The record stays for the next sweep.
        }
        throw;
    }
    return record.device + "\t\t" + record.mountPoint + "\n";
}

std::string detachImage(const DiskImageTool::Settings& settings, const std::vector<std::string>& arguments) {
    if (arguments.size() < 2 || arguments.size() > 3 || (arguments.size() == 3 && arguments[2] != "-force")) {
        throw ImageToolFailure{1, "usage: detach DEVICE [-force]"};
    }
    const std::string& which = arguments[1];
    const auto records = readRecords(settings.registry);
    const auto found = std::find_if(records.begin(), records.end(), [&](const ImageRecord& r) {
        return r.device == which || fs::path(r.mountPoint) == fs::absolute(which).lexically_normal();
    });
    if (found == records.end()) {
        throw ImageToolFailure{1, "no attached image is known as " + which + ": " + std::strerror(ENOENT)};
    }
    dropRecord(settings.registry, found->device);
    return "\"" + found->device + "\" ejected.\n";
}

std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

constexpr std::string_view kPlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string infoListing(const DiskImageTool::Settings& settings, const std::vector<std::string>& arguments) {
    if (arguments.size() != 2 || arguments[1] != "-plist") throw ImageToolFailure{1, "usage: info -plist"};
    std::string out(kPlistHead);
    out += "<dict>\n<key>images</key>\n<array>\n";
    for (const auto& record : readRecords(settings.registry)) {
        // A property list cannot carry control characters: a record holding one (no attach
        // writes such a record) is left out rather than spoiling the whole listing.
        if (!isListablePath(record.imagePath) || !isListablePath(record.device) ||
            !isListablePath(record.mountPoint)) {
            continue;
        }
        out += fmt::format(
            "<dict>\n<key>image-path</key><string>{}</string>\n<key>owner-uid</key><integer>{}</integer>\n"
            "<key>system-entities</key>\n<array>\n<dict>\n<key>dev-entry</key><string>{}</string>\n"
            "<key>mount-point</key><string>{}</string>\n</dict>\n</array>\n</dict>\n",
            xmlEscaped(record.imagePath), record.ownerUID, xmlEscaped(record.device), xmlEscaped(record.mountPoint));
    }
    out += "</array>\n</dict>\n</plist>\n";
    return out;
}

// The image's file systems as 7-Zip reads them: the file system it opens, or, for an image it
// opens only as a partition map, the file system named for each partition.
std::string imageInfo(const DiskImageTool::Settings& settings, const std::vector<std::string>& arguments,
                      const ExtractCancellationTest& isCancelled) {
    if (arguments.size() != 3 || arguments[1] != "-plist") throw ImageToolFailure{1, "usage: imageinfo -plist IMAGE"};
    const fs::path image = fs::absolute(arguments[2]).lexically_normal();
    const CommandResult listed = sevenZip(settings, {"l", "-slt", "-p", "--", image.string()}, isCancelled);
    if (listed.status != 0) throw ImageToolFailure{listed.status, sevenZipOutput(listed)};
    const ImageListing listing = parseImageListing(listed.stdout);
    std::vector<std::vector<std::string>> partitions;
    if (!listing.types.empty() && imagePartitionMaps().count(listing.types.back()) != 0) {
        for (const auto& entry : listing.entries) {
            const std::string fileSystem = listingValue(entry, "File System");
            partitions.push_back(fileSystem.empty() ? std::vector<std::string>{} : std::vector<std::string>{fileSystem});
        }
    } else if (!listing.types.empty()) {
        partitions.push_back({listing.types.back()});
    }
    std::string out(kPlistHead);
    out += "<dict>\n<key>partitions</key>\n<dict>\n<key>partitions</key>\n<array>\n";
    for (const auto& names : partitions) {
        out += "<dict>\n<key>partition-filesystems</key>\n<dict>\n";
        for (const auto& name : names) out += "<key>" + xmlEscaped(unicode::sanitizedUtf8(name)) + "</key><string></string>\n";
        out += "</dict>\n</dict>\n";
    }
    out += "</array>\n</dict>\n</dict>\n</plist>\n";
    return out;
}

}  // namespace

void diskImageSleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::optional<plist::Value> diskImagePropertyList(std::string_view output) {
    auto start = output.find("<?xml");
    if (start == std::string_view::npos) start = output.find("<plist");
    if (start == std::string_view::npos) return std::nullopt;
    return plist::parse(output.substr(start));
}

DiskImageTool::DiskImageTool(Settings settings) : settings_(std::move(settings)) {}

DiskImageTool DiskImageTool::standard() {
    Settings settings;
    settings.registry = paths::applicationSupport() / "DiskImages.json";
    return DiskImageTool(std::move(settings));
}

DiskImageToolRun DiskImageTool::standardRun() {
    return [](const std::string& tool, const std::vector<std::string>& arguments,
              const std::optional<std::string>& input, const ExtractCancellationTest& isCancelled) {
        return standard().run(tool, arguments, input, isCancelled);
    };
}

std::string DiskImageTool::run(const std::string& tool, const std::vector<std::string>& arguments,
                               const std::optional<std::string>&, const ExtractCancellationTest& isCancelled) const {
    try {
        const std::string verb = arguments.empty() ? std::string() : arguments.front();
        if (verb == "attach") return attachImage(settings_, arguments, isCancelled);
        if (verb == "detach") return detachImage(settings_, arguments);
        if (verb == "info") return infoListing(settings_, arguments);
        if (verb == "imageinfo") return imageInfo(settings_, arguments, isCancelled);
        throw ImageToolFailure{1, "unknown verb: " + unicode::sanitizedUtf8(verb)};
    } catch (const ImageToolFailure& failure) {
        throw ExtractError::toolFailed(Extractor::failureHeader(tool, arguments, failure.status, false) + "\n" +
                                       failure.output);
    }
}

DiskImageToolRun DiskImageTool::runner() const {
    return [tool = *this](const std::string& path, const std::vector<std::string>& arguments,
                          const std::optional<std::string>& input, const ExtractCancellationTest& isCancelled) {
        return tool.run(path, arguments, input, isCancelled);
    };
}

}  // namespace quellmark
