#include "QuellmarkCore/install/UpdateRunDiagnostic.hpp"

#include <nlohmann/json.hpp>

#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {

UpdateRunDiagnostic::UpdateRunDiagnostic()
    : raw_(std::make_shared<const nlohmann::json>(nlohmann::json::object())) {}

const nlohmann::json& UpdateRunDiagnostic::json() const {
    return *raw_;
}

bool operator==(const UpdateRunDiagnostic& a, const UpdateRunDiagnostic& b) {
    return a.raw_ == b.raw_ || *a.raw_ == *b.raw_;
}

void to_json(nlohmann::json& j, const UpdateRunDiagnostic& diagnostic) {
    j = diagnostic.json();
}

void from_json(const nlohmann::json& j, UpdateRunDiagnostic& diagnostic) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The run diagnostic is not an object.",
                              std::string("found ") + j.type_name());
    }
    diagnostic.raw_ = std::make_shared<const nlohmann::json>(j);
}

}  // namespace quellmark
