#include "QuellmarkCore/models/ManagedSource.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"

namespace quellmark {
std::string ManagedSource::updaterName() const {
    return std::visit(Overloaded{
                          [](const Vendor& v) { return v.updater.name; },
                          [](const Discontinued&) { return tr("no one"); },
                          [](const AppStore&) { return tr("the App Store"); },
                          [](const Setapp&) { return std::string("Setapp"); },
                          [](const Mdm&) { return tr("your organisation"); },
                          [](const CompanyInternal&) { return tr("your organisation"); },
                          [](const DevelopmentBuild&) { return tr("you"); },
                      },
                      value_);
}

void to_json(nlohmann::json& j, const ManagedSource& source) {
    using S = ManagedSource;
    std::visit(Overloaded{
                   [&](const S::Vendor& v) {
                       j = nlohmann::json{{"vendor", v.updater}};
                   },
                   [&](const S::Discontinued& d) {
                       auto inner = nlohmann::json::object();
                       json::setOptional(inner, "page", d.page);
                       j = nlohmann::json{{"discontinued", std::move(inner)}};
                   },
                   [&](const S::AppStore&) { j = "appStore"; },
                   [&](const S::Setapp&) { j = "setapp"; },
                   [&](const S::Mdm&) { j = "mdm"; },
                   [&](const S::CompanyInternal&) { j = "companyInternal"; },
                   [&](const S::DevelopmentBuild&) { j = "developmentBuild"; },
               },
               source.value());
}

void from_json(const nlohmann::json& j, ManagedSource& source) {
    if (j.is_string()) {
        const auto& text = j.get_ref<const std::string&>();
        if (text == "appStore") {
            source = ManagedSource::appStore();
        } else if (text == "setapp") {
            source = ManagedSource::setapp();
        } else if (text == "mdm") {
            source = ManagedSource::mdm();
        } else if (text == "companyInternal") {
            source = ManagedSource::companyInternal();
        } else if (text == "developmentBuild") {
            source = ManagedSource::developmentBuild();
        } else {
            throw JsonDecodeError({}, "unknown managed source " + text);
        }
        return;
    }
    if (j.is_object() && j.contains("discontinued")) {
        const auto& inner = j.at("discontinued");
        if (!inner.is_object()) {
            throw JsonDecodeError("discontinued", "The discontinued source is not an object.");
        }
        source = ManagedSource::discontinued(json::optionalStrict<Url>(inner, "page"));
        return;
    }
    source = ManagedSource::vendor(json::required<ManagedUpdater>(j, "vendor"));
}

}  // namespace quellmark
