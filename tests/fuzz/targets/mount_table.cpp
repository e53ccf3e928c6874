// The mount table (/proc/self/mountinfo), whose mount points and types anyone who can mount a
// file system (a FUSE mount, say) may name. Every volume read writes back, escaped as the kernel
// escapes, to a line that reads as the same volume; the volume said to hold a path holds it.

#include "QuellmarkCore/platform/MountTable.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <cstdio>

namespace quellmark::fuzz {
namespace {

// As the kernel writes names, and '-' too so that no field reads as the separator.
std::string mountEscaped(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\' || c == '-') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

bool mountHolds(std::string_view point, std::string_view path) {
    while (point.size() > 1 && point.back() == '/') {
        point.remove_suffix(1);
    }
    if (point == "/") {
        return path.starts_with('/');
    }
    return path == point ||
           (path.starts_with(point) && path.size() > point.size() && path[point.size()] == '/');
}

}  // namespace

QUELLMARK_FUZZ_TARGET(mount_table) {
    withinLinearTime(data.size(), [&] {
        const auto volumes = mount_table::parseMountInfo(text(data));
        for (const auto& volume : volumes) {
            check(!volume.mountPoint.empty() && !volume.filesystem.empty(),
                  "a volume without a mount point or type");
            if (volume.device == "-" || volume.device.find_first_of(" \n") != std::string::npos) {
                continue;
            }
            const std::string line = "36 25 " + volume.device + " / " +
                                     mountEscaped(volume.mountPoint) +
                                     (volume.isReadOnly ? " ro" : " rw") + " - " +
                                     mountEscaped(volume.filesystem) + " source rw\n";
            const auto again = mount_table::parseMountInfo(line);
            check(again.size() == 1 && again[0].mountPoint == volume.mountPoint &&
                      again[0].filesystem == volume.filesystem &&
                      again[0].device == volume.device && again[0].isLocal == volume.isLocal &&
                      again[0].isReadOnly == volume.isReadOnly,
                  "a volume written back as the kernel writes it reads as another: " + line);
        }
        for (const auto& volume : volumes) {
            for (const auto& path : {volume.mountPoint, volume.mountPoint + "/x"}) {
                if (const auto holder = mount_table::holding(path, volumes)) {
                    check(mountHolds(holder->mountPoint, path),
                          "a volume said to hold a path that is not in it: " + path);
                } else {
                    check(!mountHolds(volume.mountPoint, path),
                          "no volume holds a path inside a volume: " + path);
                }
            }
        }
    });
}

}  // namespace quellmark::fuzz
