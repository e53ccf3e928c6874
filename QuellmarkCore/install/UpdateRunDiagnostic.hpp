#pragma once
// The record of why an update run or a read stopped: its stage and wording. The scan result
// stores one as the reason Homebrew's packages could not be read.
//
// Until the update engine builds it, the record is carried as the JSON object it was read from,
// unchanged: a scan read from the cache and written back keeps every key of it. Equality is the
// equality of that JSON.
// Thread contract: an immutable value; copies share the JSON and may go to any thread.

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace quellmark {

class UpdateRunDiagnostic {
  public:
    /// A diagnostic with nothing recorded (an empty object).
    UpdateRunDiagnostic();

    /// The JSON object the diagnostic was read from.
    const nlohmann::json& json() const;

    friend bool operator==(const UpdateRunDiagnostic& a, const UpdateRunDiagnostic& b);

  private:
    friend void from_json(const nlohmann::json& j, UpdateRunDiagnostic& diagnostic);
    std::shared_ptr<const nlohmann::json> raw_;
};

/// JSON: the object as read. Reading throws JsonDecodeError for a value that is not an object.
void to_json(nlohmann::json& j, const UpdateRunDiagnostic& diagnostic);
void from_json(const nlohmann::json& j, UpdateRunDiagnostic& diagnostic);

}  // namespace quellmark
