#include "QuellmarkCore/install/ServedFile.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

#include <utility>

namespace quellmark {
namespace {

const std::string* validator(const std::optional<std::string>& text) {
    return text && !text->empty() ? &*text : nullptr;
}

bool bothAgree(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    const auto* left = validator(a);
    const auto* right = validator(b);
    return left != nullptr && right != nullptr && *left == *right;
}

}  // namespace

bool ServedFile::namesTheFile() const {
    return contentLength.has_value() || validator(lastModified) != nullptr ||
           validator(etag) != nullptr;
}

bool ServedFile::stillDescribes(const ServedFile& other) const {
    int agreements = 0;
    if (contentLength && other.contentLength) {
        if (*contentLength != *other.contentLength) {
            return false;
        }
        ++agreements;
    }
    for (const auto& [mine, theirs] : {std::pair{&lastModified, &other.lastModified},
                                       std::pair{&etag, &other.etag}}) {
        const auto* left = validator(*mine);
        const auto* right = validator(*theirs);
        if (left != nullptr && right != nullptr) {
            if (*left != *right) {
                return false;
            }
            ++agreements;
        }
    }
    return agreements > 0;
}

bool ServedFile::isSameFileByValidators(const ServedFile& other) const {
    return finalURL && other.finalURL && *finalURL == *other.finalURL && stillDescribes(other) &&
           (bothAgree(lastModified, other.lastModified) || bothAgree(etag, other.etag));
}

void to_json(nlohmann::json& j, const ServedFile& file) {
    j = nlohmann::json::object();
    json::setOptional(j, "contentLength", file.contentLength);
    json::setOptional(j, "lastModified", file.lastModified);
    json::setOptional(j, "etag", file.etag);
    json::setOptional(j, "finalURL", file.finalURL);
}

void from_json(const nlohmann::json& j, ServedFile& file) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The served file is not an object.");
    }
    ServedFile decoded;
    decoded.contentLength = json::optionalStrict<std::int64_t>(j, "contentLength");
    decoded.lastModified = json::optionalStrict<std::string>(j, "lastModified");
    decoded.etag = json::optionalStrict<std::string>(j, "etag");
    decoded.finalURL = json::optionalStrict<Url>(j, "finalURL");
    file = std::move(decoded);
}

}  // namespace quellmark
