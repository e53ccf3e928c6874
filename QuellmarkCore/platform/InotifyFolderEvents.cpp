#include "QuellmarkCore/platform/InotifyFolderEvents.hpp"

#include "QuellmarkCore/platform/FolderEventCoalescer.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace quellmark {

namespace flags = folder_event_flags;

namespace {

constexpr std::uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// A folder above a watched folder that does not exist yet: only its appearance matters.
constexpr std::uint32_t kAncestorMask = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_ADD;

std::optional<std::string> realPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool isBelowOrSame(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

class InotifyWatch final : public FolderEventWatch {
  public:
    InotifyWatch(int inotifyFd, int stopFd, std::vector<std::string> paths,
                 std::unique_ptr<FolderEventCoalescer> coalescer)
        : fd_(inotifyFd), stopFd_(stopFd), coalescer_(std::move(coalescer)) {
        for (auto& path : paths) {
            roots_.push_back({std::move(path), {}, false});
        }
        std::vector<FolderEvent> none;
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            setUpRoot(i, none, /*appeared=*/false);
        }
        reader_ = std::jthread([this] { read(); });
    }

    ~InotifyWatch() override {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(stopFd_, &one, sizeof one);
        if (reader_.joinable()) {
            reader_.join();
        }
        coalescer_.reset();  // no delivery runs once this returns
        ::close(fd_);
        ::close(stopFd_);
    }

  private:
    struct Root {
        std::string given;
        std::string real;
        bool watching;
    };
    struct Folder {
        std::string path;
        bool isRoot;
        bool ancestorOnly;
    };

    void setUpRoot(std::size_t index, std::vector<FolderEvent>& out, bool appeared) {
        auto& root = roots_[index];
        auto real = realPath(root.given);
        struct stat st {};
        if (real && ::stat(real->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            root.real = *real;
            root.watching = true;
            addTree(root.real, /*isRoot=*/true, out, /*reportContents=*/false);
            if (appeared) {
                out.push_back(
                    {root.real, flags::itemCreated | flags::itemIsDir | flags::mustScanSubDirs});
            }
            return;
        }
        root.watching = false;
        // Wait for it: watch the nearest folder that exists.
        std::string ancestor = parentOf(root.given);
        while (ancestor != "/" && ::stat(ancestor.c_str(), &st) != 0) {
            ancestor = parentOf(ancestor);
        }
        int wd = ::inotify_add_watch(fd_, ancestor.c_str(), kAncestorMask);
        if (wd >= 0 && !folders_.contains(wd)) {
            folders_[wd] = {ancestor, false, true};
        }
    }

    void retryWaitingRoots(std::vector<FolderEvent>& out) {
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            if (!roots_[i].watching) {
                setUpRoot(i, out, /*appeared=*/true);
            }
        }
    }

    bool anyRootWaiting() const {
        for (const auto& root : roots_) {
            if (!root.watching) {
                return true;
            }
        }
        return false;
    }

    // Watches `top` and every folder below it (symbolic links are not followed). With
    // `reportContents`, what is found below a just-created folder is reported as created: it
    // appeared before the new folder's watch existed.
    void addTree(const std::string& top, bool isRoot, std::vector<FolderEvent>& out,
                 bool reportContents) {
        std::vector<std::string> stack{top};
        while (!stack.empty()) {
            std::string folder = std::move(stack.back());
            stack.pop_back();
            int wd = ::inotify_add_watch(fd_, folder.c_str(), kTreeMask);
            if (wd < 0) {
                if (errno == ENOSPC && !warnedLimit_) {
                    warnedLimit_ = true;
                    Log::engine().error("folder watch limit reached; changes below {} are not seen",
                                        privateValue(folder));
                }
                continue;
            }
            folders_[wd] = {folder, isRoot && folder == top, false};
            DIR* dir = ::opendir(folder.c_str());
            if (dir == nullptr) {
                continue;
            }
            while (auto* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name == "." || name == "..") {
                    continue;
                }
                std::string child = joined(folder, name);
                struct stat st {};
                if (::lstat(child.c_str(), &st) != 0) {
                    continue;
                }
                if (S_ISDIR(st.st_mode)) {
                    stack.push_back(child);
                }
                if (reportContents) {
                    out.push_back({child, flags::itemCreated | kindOf(st)});
                }
            }
            ::closedir(dir);
        }
    }

    static std::uint32_t kindOf(const struct stat& st) {
        if (S_ISLNK(st.st_mode)) {
            return flags::itemIsSymlink;
        }
        return S_ISDIR(st.st_mode) ? flags::itemIsDir : flags::itemIsFile;
    }

    void forgetTree(const std::string& top) {
        for (auto it = folders_.begin(); it != folders_.end();) {
            if (!it->second.ancestorOnly && isBelowOrSame(it->second.path, top)) {
                ::inotify_rm_watch(fd_, it->first);
                it = folders_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void handle(const inotify_event& record, std::vector<FolderEvent>& out) {
        if (record.mask & IN_Q_OVERFLOW) {
            for (auto& root : roots_) {
                out.push_back({root.watching ? root.real : root.given,
                               InotifyFolderEvents::flagsFor(record.mask, 0)});
            }
            // Folders that appeared in the lost records have no watch yet.
            for (std::size_t i = 0; i < roots_.size(); ++i) {
                std::vector<FolderEvent> unused;
                setUpRoot(i, unused, false);
            }
            return;
        }
        auto found = folders_.find(record.wd);
        if (found == folders_.end()) {
            return;
        }
        const Folder folder = found->second;
        if (record.mask & IN_IGNORED) {
            folders_.erase(found);
            if (folder.isRoot || folder.ancestorOnly) {
                markRootsWaiting(folder.path);
                retryWaitingRoots(out);
            }
            return;
        }
        if (folder.ancestorOnly) {
            if (record.mask & (IN_CREATE | IN_MOVED_TO)) {
                retryWaitingRoots(out);
            }
            return;
        }
        if (record.mask & (IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (folder.isRoot) {
                out.push_back({folder.path, InotifyFolderEvents::flagsFor(record.mask, 0)});
                if (record.mask & IN_MOVE_SELF) {
                    // Its watches now follow the moved folder, not the watched path.
                    forgetTree(folder.path);
                    markRootsWaiting(folder.path);
                    retryWaitingRoots(out);
                }
            }
            return;
        }
        if (record.len == 0) {
            return;
        }
        std::string path = joined(folder.path, record.name);
        std::uint32_t kind = flags::itemIsFile;
        if (record.mask & IN_ISDIR) {
            kind = flags::itemIsDir;
        } else if (!(record.mask & (IN_DELETE | IN_MOVED_FROM))) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0) {
                kind = kindOf(st);
            }
        }
        if (auto eventFlags = InotifyFolderEvents::flagsFor(record.mask, kind); eventFlags != 0) {
            out.push_back({path, eventFlags});
        }
        if (record.mask & IN_ISDIR) {
            if (record.mask & IN_CREATE) {
                addTree(path, false, out, /*reportContents=*/true);
            } else if (record.mask & IN_MOVED_TO) {
                addTree(path, false, out, /*reportContents=*/false);
            } else if (record.mask & IN_MOVED_FROM) {
                forgetTree(path);
            }
        }
        if ((record.mask & (IN_CREATE | IN_MOVED_TO)) && anyRootWaiting()) {
            retryWaitingRoots(out);
        }
    }

    void markRootsWaiting(const std::string& path) {
        for (auto& root : roots_) {
            if (root.watching && root.real == path) {
                root.watching = false;
            }
        }
    }

    // Nothing escapes the reader's thread: a failure ends the reading, is logged, and is
    // reported as lost track of every root, which asks the listener for a full rescan.
    void read() noexcept {
        try {
            if (readEvents()) {
                return;  // asked to stop
            }
        } catch (const std::exception& error) {
            Log::engine().error("folder events stopped: {}", error.what());
        } catch (...) {
            Log::engine().error("folder events stopped: unknown error");
        }
        coalescer_->reportFailure();
    }

    /// True when asked to stop; false when reading failed (logged).
    bool readEvents() {
        alignas(inotify_event) char buffer[64 * 1024];
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        for (;;) {
            int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Log::engine().error("folder events stopped: {}", std::strerror(errno));
                return false;
            }
            if (fds[1].revents != 0) {
                return true;
            }
            ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && (errno == EINTR || errno == EAGAIN)) {
                    continue;
                }
                Log::engine().error("folder events stopped: {}",
                                    length < 0 ? std::strerror(errno) : "end of the event stream");
                return false;
            }
            std::vector<FolderEvent> events;
            for (ssize_t offset = 0; offset < length;) {
                const auto* record = reinterpret_cast<const inotify_event*>(buffer + offset);
                handle(*record, events);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + record->len);
            }
            coalescer_->add(std::move(events));
        }
    }

    int fd_;
    int stopFd_;
    std::unique_ptr<FolderEventCoalescer> coalescer_;
    // Touched only by the constructor and then the reader thread.
    std::vector<Root> roots_;
    std::unordered_map<int, Folder> folders_;
    bool warnedLimit_ = false;
    std::jthread reader_;
};

}  // namespace

InotifyFolderEvents::InotifyFolderEvents(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

std::uint32_t InotifyFolderEvents::flagsFor(std::uint32_t mask, std::uint32_t kindFlag) {
    if (mask & IN_Q_OVERFLOW) {
        return flags::mustScanSubDirs | flags::kernelDropped;
    }
    if (mask & IN_UNMOUNT) {
        return flags::unmount;
    }
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        return flags::rootChanged;
    }
    std::uint32_t result = 0;
    if (mask & IN_CREATE) {
        result |= flags::itemCreated;
    }
    if (mask & IN_DELETE) {
        result |= flags::itemRemoved;
    }
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) {
        result |= flags::itemRenamed;
    }
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
        result |= flags::itemModified;
    }
    if (mask & IN_ATTRIB) {
        result |= flags::itemInodeMetaMod;
    }
    return result == 0 ? 0 : result | kindFlag;
}

std::unique_ptr<FolderEventWatch> InotifyFolderEvents::watch(std::vector<std::string> paths,
                                                             std::chrono::nanoseconds latency,
                                                             FolderEventBatchHandler handler) {
    int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) {
        Log::engine().error("folder events are not available: {}", std::strerror(errno));
        return nullptr;
    }
    int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        Log::engine().error("folder events are not available: {}", std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    std::vector<std::string> reported;
    for (const auto& path : paths) {
        reported.push_back(realPath(path).value_or(path));
    }
    auto coalescer = std::make_unique<FolderEventCoalescer>(clock_, latency, std::move(reported),
                                                            std::move(handler));
    return std::make_unique<InotifyWatch>(fd, stopFd, std::move(paths), std::move(coalescer));
}

}  // namespace quellmark
