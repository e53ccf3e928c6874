#include "QuellmarkCore/history/UpdateHistory.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {
namespace {

using Json = nlohmann::json;

// The file holds at most 400 elements, each with notes and a detail of a few thousand characters;
// anything far beyond that is not a history this program wrote.
constexpr std::uintmax_t kMaxHistoryBytes = 64u * 1024u * 1024u;

Log& historyLog() {
    return Log::category("history");
}

// The whole file as text; nullopt when there is none. Throws FileError when it is there but
// cannot be read.
std::optional<std::string> readHistoryText(const UpdateHistory::Reader& read,
                                           const std::filesystem::path& file) {
    try {
        return read(file, kMaxHistoryBytes);
    } catch (const FileError& error) {
        if (error.kind() == FileErrorKind::notFound) {
            return std::nullopt;
        }
        throw;
    }
}

double elementDate(const Json& element) {
    if (element.is_object()) {
        if (const auto it = element.find("date"); it != element.end() && it->is_number()) {
            return it->get<double>();
        }
    }
    return 0;
}

bool isOutsideEntry(const Json& element) {
    if (!element.is_object()) {
        return false;
    }
    const auto it = element.find("madeOutsideQuellmark");
    return it != element.end() && it->is_boolean() && it->get<bool>();
}

// Compact JSON with "/" written "\/". Outside strings compact JSON has no "/" (and no UTF-8
// sequence holds that byte), so escaping every one is exact.
std::string historyText(const Json& elements) {
    const std::string compact = json::dump(elements);
    std::string text;
    text.reserve(compact.size() + compact.size() / 16);
    for (const char c : compact) {
        if (c == '/') {
            text += "\\/";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

UpdateHistory::UpdateHistory(std::filesystem::path file, Reader read)
    : file_(std::move(file)), read_(std::move(read)) {
    if (!read_) {
        read_ = [](const std::filesystem::path& path, std::uintmax_t maxBytes) {
            return readFile(path, maxBytes);
        };
    }
}

std::vector<HistoryRecord> UpdateHistory::records() const {
    std::lock_guard guard(lock_);
    return loadLocked();
}

std::vector<HistoryRecord> UpdateHistory::records(std::string_view bundleID) const {
    auto all = records();
    std::erase_if(all,
                  [bundleID](const HistoryRecord& record) { return record.bundleID != bundleID; });
    return all;
}

std::vector<HistoryRecord> UpdateHistory::loadLocked() const {
    std::optional<std::string> text;
    try {
        text = readHistoryText(read_, file_);
    } catch (const FileError& error) {
        // Left where it is and read again next time: a passing error never costs the history.
        historyLog().error("the update history could not be read now: {}", error.what());
        return {};
    }
    const auto document = text ? json::parse(*text) : std::nullopt;
    if (!document || !document->is_array()) {
        return {};
    }
    std::vector<HistoryRecord> result;
    result.reserve(document->size());
    for (const auto& element : *document) {
        try {
            result.push_back(HistoryRecord::decode(element));
        } catch (const std::exception&) {
            // An entry this version cannot read stays in the file and is left out here.
        }
    }
    return result;
}

void UpdateHistory::appendOrThrow(const HistoryRecord& record) {
    std::lock_guard guard(lock_);
    appendLocked({record});
}

void UpdateHistory::appendOrThrow(const std::vector<HistoryRecord>& records) {
    if (records.empty()) {
        return;
    }
    std::lock_guard guard(lock_);
    appendLocked(records);
}

void UpdateHistory::append(const HistoryRecord& record) {
    std::lock_guard guard(lock_);
    try {
        appendLocked({record});
        writeFailureLogged_ = false;
    } catch (const std::exception& error) {
        if (!writeFailureLogged_) {
            writeFailureLogged_ = true;
            historyLog().error("the update history could not be written: {}", error.what());
        }
    }
}

void UpdateHistory::appendLocked(const std::vector<HistoryRecord>& records) {
    Json elements = Json::array();
    std::string unreadable;
    try {
        if (const auto text = readHistoryText(read_, file_)) {
            auto document = json::parse(*text);
            if (!document) {
                unreadable = "not JSON";
            } else if (!document->is_array()) {
                unreadable = "not a list";
            } else {
                elements = std::move(*document);
            }
        }
    } catch (const FileError& error) {
        if (error.kind() != FileErrorKind::tooLarge) {
            // Not read this time (permission, I/O error, too many open files): the file stays as
            // it is and the append fails, so the caller keeps the records and tries again.
            throw;
        }
        unreadable = error.what();
    }
    if (!unreadable.empty()) {
        // Appending to an empty list would replace everything there with the new records: keep
        // the file beside under a dated name instead, and start afresh.
        const auto aside = moveAside(file_);
        historyLog().error("the update history could not be read ({}); kept as {}", unreadable,
                           aside.filename().string());
    }

    for (const auto& record : records) {
        elements.push_back(record.encode());
    }

    // Newest first; equal dates keep their order, so the new record follows its equals.
    auto& ordered = elements.get_ref<Json::array_t&>();
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Json& a, const Json& b) { return elementDate(a) > elementDate(b); });

    Json kept = Json::array();
    std::size_t outside = 0;
    std::size_t own = 0;
    for (auto& element : ordered) {
        std::size_t& count = isOutsideEntry(element) ? outside : own;
        if (++count <= limit) {
            kept.push_back(std::move(element));
        }
    }

    writeFileAtomically(file_, historyText(kept));
}

}  // namespace quellmark
