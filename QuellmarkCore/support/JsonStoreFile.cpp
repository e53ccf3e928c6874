#include "QuellmarkCore/support/JsonStoreFile.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <system_error>

namespace quellmark {

JsonStoreFile::JsonStoreFile(std::filesystem::path path, std::uintmax_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {}

std::optional<nlohmann::json> JsonStoreFile::readObject() {
    std::string text;
    try {
        text = readFile(path_, maxBytes_);
    } catch (const FileError& error) {
        unreadableFileLeft_ = error.kind() != FileErrorKind::notFound;
        return std::nullopt;
    }
    auto document = json::parse(text);
    if (!document || !document->is_object()) {
        unreadableFileLeft_ = true;
        return std::nullopt;
    }
    unreadableFileLeft_ = false;
    return document;
}

void JsonStoreFile::write(const nlohmann::json& document) {
    if (unreadableFileLeft_) {
        // What the user had is kept beside, never overwritten.
        std::error_code error;
        if (std::filesystem::symlink_status(path_, error).type() !=
            std::filesystem::file_type::not_found) {
            const auto aside = moveAside(path_);
            Log::engine().notice("unreadable {} kept as {}", path_.filename().string(),
                                 aside.filename().string());
        }
        unreadableFileLeft_ = false;
    }
    writeFileAtomically(path_, json::dump(document));
}

namespace detail {

void loadStoredState(std::optional<JsonStoreFile>& file,
                     const std::function<void(const nlohmann::json&)>& decode) {
    if (!file) {
        return;
    }
    if (auto document = file->readObject()) {
        decode(*document);
    }
}

void saveStoredState(std::optional<JsonStoreFile>& file,
                     const std::function<nlohmann::json()>& encode, const std::string& what) {
    if (!file) {
        return;
    }
    try {
        file->write(encode());
    } catch (const std::exception& error) {
        Log::engine().notice("{} kept in memory only: {}", what, error.what());
    }
}

}  // namespace detail

}  // namespace quellmark
