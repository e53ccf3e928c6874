#include "QuellmarkCore/networking/QuellmarkUserAgent.hpp"

#include "QuellmarkCore/support/AppIdentity.hpp"

#include <nlohmann/json.hpp>

namespace quellmark::QuellmarkUserAgent {

std::string make(const nlohmann::json* infoDictionary) {
    std::string version = "dev";
    if (infoDictionary && infoDictionary->is_object() && !infoDictionary->empty()) {
        const auto identifier = infoDictionary->find("CFBundleIdentifier");
        const auto shortVersion = infoDictionary->find("CFBundleShortVersionString");
        if (identifier != infoDictionary->end() && identifier->is_string() &&
            identifier->get_ref<const std::string&>() == kBundleIdentifier &&
            shortVersion != infoDictionary->end() && shortVersion->is_string() &&
            !shortVersion->get_ref<const std::string&>().empty()) {
            version = shortVersion->get<std::string>();
        }
    }
    return "Quellmark/" + version;
}

const std::string& value() {
    // This build's own identity stands for the main bundle's information dictionary.
    static const std::string agent = [] {
        const nlohmann::json info = {{"CFBundleIdentifier", std::string(kBundleIdentifier)},
                                     {"CFBundleShortVersionString", std::string(kAppVersion)}};
        return make(&info);
    }();
    return agent;
}

}  // namespace quellmark::QuellmarkUserAgent
