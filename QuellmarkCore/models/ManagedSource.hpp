#pragma once
// Who looks after an application instead of this program: another updater of its vendor, nobody
// any more, the App Store, Setapp, the organisation's device management, its developer marking it
// internal, or the user for their own development build. Stored in the scan row.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <variant>

#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class ManagedSource {
  public:
    struct Vendor {
        ManagedUpdater updater;
        friend bool operator==(const Vendor&, const Vendor&) = default;
    };
    struct Discontinued {
        std::optional<Url> page;  // a page that says so
        friend bool operator==(const Discontinued&, const Discontinued&) = default;
    };
    struct AppStore {
        friend bool operator==(const AppStore&, const AppStore&) = default;
    };
    struct Setapp {
        friend bool operator==(const Setapp&, const Setapp&) = default;
    };
    struct Mdm {
        friend bool operator==(const Mdm&, const Mdm&) = default;
    };
    struct CompanyInternal {
        friend bool operator==(const CompanyInternal&, const CompanyInternal&) = default;
    };
    struct DevelopmentBuild {
        friend bool operator==(const DevelopmentBuild&, const DevelopmentBuild&) = default;
    };
    using Value = std::variant<Vendor, Discontinued, AppStore, Setapp, Mdm, CompanyInternal,
                               DevelopmentBuild>;

    /// The App Store; only so that decoding has a value to fill.
    ManagedSource() : value_(AppStore{}) {}
    ManagedSource(Value value) : value_(std::move(value)) {}

    static ManagedSource vendor(ManagedUpdater updater) {
        return Value(Vendor{std::move(updater)});
    }
    static ManagedSource discontinued(std::optional<Url> page = std::nullopt) {
        return Value(Discontinued{std::move(page)});
    }
    static ManagedSource appStore() { return Value(AppStore{}); }
    static ManagedSource setapp() { return Value(Setapp{}); }
    static ManagedSource mdm() { return Value(Mdm{}); }
    static ManagedSource companyInternal() { return Value(CompanyInternal{}); }
    static ManagedSource developmentBuild() { return Value(DevelopmentBuild{}); }

    const Value& value() const noexcept { return value_; }

    /// Who updates the application, for sentences that name it ("the App Store", "you", …).
    std::string updaterName() const;
    bool isDiscontinued() const { return std::holds_alternative<Discontinued>(value_); }
    bool isCompanyInternal() const { return std::holds_alternative<CompanyInternal>(value_); }
    bool isDevelopmentBuild() const { return std::holds_alternative<DevelopmentBuild>(value_); }

    friend bool operator==(const ManagedSource&, const ManagedSource&) = default;

  private:
    Value value_;
};

/// JSON: the five cases without payload as a bare text ("appStore", "setapp", "mdm",
/// "companyInternal", "developmentBuild"); {"vendor": <updater>}; {"discontinued": {"page": url}}
/// with the page left out when absent. Reading throws JsonDecodeError for any other text ("unknown
/// managed source <text>"), an object with neither key, or a bad updater or page; an object with
/// both keys reads as discontinued.
void to_json(nlohmann::json& j, const ManagedSource& source);
void from_json(const nlohmann::json& j, ManagedSource& source);

}  // namespace quellmark
