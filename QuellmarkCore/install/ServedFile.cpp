#include "QuellmarkCore/install/ServedFile.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark {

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
