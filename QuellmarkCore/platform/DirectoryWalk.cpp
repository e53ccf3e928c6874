#include "QuellmarkCore/platform/DirectoryWalk.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quellmark::directory_walk {
namespace {

namespace fs = std::filesystem;

// Bundle and document-package extensions that a Mac treats as packages out of the box.
constexpr std::array<std::string_view, 30> kPackageExtensions = {
    "app",       "appex",           "bundle",        "framework", "plugin",      "kext",
    "dext",      "systemextension", "xpc",           "component", "vst",         "vst3",
    "clap",      "aaxplugin",       "prefpane",      "saver",     "qlgenerator", "mdimporter",
    "wdgt",      "docset",          "photoslibrary", "rtfd",      "pkg",         "mpkg",
    "xcodeproj", "xcworkspace",     "playground",    "pages",     "numbers",     "key",
};

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

struct Entry {
    std::string name;
    std::optional<fs::file_type> type;  // of the entry itself, links not followed
};

std::optional<std::vector<Entry>> entriesOf(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') {
            continue;
        }
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        Entry entry{std::move(name), std::nullopt};
        if (!statusError) {
            entry.type = status.type();
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

struct Frame {
    fs::path folder;
    std::vector<Entry> entries;
    std::size_t next = 0;
    int level = 1;
};

}  // namespace

bool isPackageExtension(std::string_view extension) {
    const std::string lower = lowered(extension);
    return std::find(kPackageExtensions.begin(), kPackageExtensions.end(), lower) !=
           kPackageExtensions.end();
}

bool walk(const fs::path& folder, const std::function<Next(const Element&)>& visit) {
    auto first = entriesOf(folder);
    if (!first) {
        return false;
    }
    std::vector<Frame> stack;
    stack.push_back(Frame{folder, std::move(*first), 0, 1});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            stack.pop_back();
            continue;
        }
        const Entry& entry = frame.entries[frame.next++];
        Element element;
        element.path = frame.folder / entry.name;
        element.level = frame.level;
        element.isDirectory = entry.type == fs::file_type::directory;
        if (entry.type) {
            const std::string extension = element.path.extension().string();
            element.isPackage = element.isDirectory && extension.size() > 1 &&
                                isPackageExtension(std::string_view(extension).substr(1));
        }
        const int level = frame.level;
        // `frame` may move once a child frame is pushed; nothing below reads it.
        if (visit(element) == Next::enter && element.isDirectory) {
            if (auto children = entriesOf(element.path)) {
                stack.push_back(Frame{element.path, std::move(*children), 0, level + 1});
            }
        }
    }
    return true;
}

}  // namespace quellmark::directory_walk
