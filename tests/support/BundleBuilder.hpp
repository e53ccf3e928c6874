#pragma once
// Builds fixture application bundles on disk:
//   <Name>.<ext>/Contents/Info.plist            (XML or binary, from a dictionary)
//   <Name>.<ext>/Contents/MacOS/<executable>    (given bytes, mode 0755)
//   <Name>.<ext>/Contents/_MASReceipt/receipt   (when given)
//   any extra files, and nested bundles at relative folders.
//
// Threads: a plain builder; `build` touches only the destination folder.

#include "tests/support/PlistValue.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellmark::testing {

class BundleBuilder {
  public:
    /// A bundle folder named "<name>.<extension>".
    explicit BundleBuilder(std::string name, std::string extension = "app");

    /// Replaces the whole Info.plist dictionary.
    BundleBuilder& info(PlistValue::Dict dictionary);
    /// Sets one Info.plist key.
    BundleBuilder& set(std::string key, PlistValue value);
    /// Info.plist as XML (the default) or binary.
    BundleBuilder& format(PlistFormat format);
    /// No Info.plist at all.
    BundleBuilder& withoutInfo();

    /// Contents/MacOS/<name> with these bytes. Without a call, the name is Info.plist's
    /// CFBundleExecutable (else the bundle name) and the bytes a small placeholder.
    BundleBuilder& executable(std::string name, std::string bytes);
    BundleBuilder& executableBytes(std::string bytes);
    BundleBuilder& withoutExecutable();

    /// Contents/_MASReceipt/receipt.
    BundleBuilder& receipt(std::string bytes);
    /// A file at a path relative to the bundle folder, e.g. "Contents/Resources/a.icns".
    BundleBuilder& file(std::string relativePath, std::string bytes);
    /// A bundle built inside this one, in `relativeFolder` (e.g. "Contents/Library/LoginItems").
    BundleBuilder& nested(std::string relativeFolder, BundleBuilder bundle);

    /// "<name>.<extension>".
    std::string folderName() const;
    /// Writes the bundle into `parentFolder` (created if needed) and returns the bundle's path.
    std::filesystem::path build(const std::filesystem::path& parentFolder) const;

  private:
    std::string name_;
    std::string extension_;
    std::optional<PlistValue::Dict> info_ = PlistValue::Dict{};
    PlistFormat format_ = PlistFormat::xml;
    std::optional<std::string> executableName_;
    std::optional<std::string> executableBytes_ = std::string("#!/bin/sh\nexit 0\n");
    std::optional<std::string> receipt_;
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<std::pair<std::string, BundleBuilder>> nested_;
};

}  // namespace quellmark::testing
