#pragma once
// Small helpers shared by the model tests.

#include <nlohmann/json.hpp>

#include <string>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"

namespace quellmark::testing {

inline nlohmann::json parseJson(const std::string& text) {
    return nlohmann::json::parse(text);
}

template <class T>
T decoded(const nlohmann::json& j) {
    return j.get<T>();
}

template <class T>
T roundTripped(const T& value) {
    const nlohmann::json j = value;
    return nlohmann::json::parse(j.dump()).get<T>();
}

/// An application with the required fields set and everything else at its default.
inline InstalledApp sampleApp(std::string id = "com.example.Editor") {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = "Editor";
    app.path = *Url::parse("file:///Applications/Editor.app/");
    app.shortVersion = "1.2";
    app.buildVersion = "120";
    return app;
}

}  // namespace quellmark::testing
