#include "tests/support/BundleBuilder.hpp"

#include <fstream>
#include <stdexcept>

namespace quellmark::testing {

namespace {

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

BundleBuilder::BundleBuilder(std::string name, std::string extension)
    : name_(std::move(name)), extension_(std::move(extension)) {}

BundleBuilder& BundleBuilder::info(PlistValue::Dict dictionary) {
    info_ = std::move(dictionary);
    return *this;
}

BundleBuilder& BundleBuilder::set(std::string key, PlistValue value) {
    if (!info_) {
        info_ = PlistValue::Dict{};
    }
    (*info_)[std::move(key)] = std::move(value);
    return *this;
}

BundleBuilder& BundleBuilder::format(PlistFormat format) {
    format_ = format;
    return *this;
}

BundleBuilder& BundleBuilder::withoutInfo() {
    info_.reset();
    return *this;
}

BundleBuilder& BundleBuilder::executable(std::string name, std::string bytes) {
    executableName_ = std::move(name);
    executableBytes_ = std::move(bytes);
    return *this;
}

BundleBuilder& BundleBuilder::executableBytes(std::string bytes) {
    executableBytes_ = std::move(bytes);
    return *this;
}

BundleBuilder& BundleBuilder::withoutExecutable() {
    executableBytes_.reset();
    return *this;
}

BundleBuilder& BundleBuilder::receipt(std::string bytes) {
    receipt_ = std::move(bytes);
    return *this;
}

BundleBuilder& BundleBuilder::file(std::string relativePath, std::string bytes) {
    files_.emplace_back(std::move(relativePath), std::move(bytes));
    return *this;
}

BundleBuilder& BundleBuilder::nested(std::string relativeFolder, BundleBuilder bundle) {
    nested_.emplace_back(std::move(relativeFolder), std::move(bundle));
    return *this;
}

std::string BundleBuilder::folderName() const {
    return extension_.empty() ? name_ : name_ + "." + extension_;
}

std::filesystem::path BundleBuilder::build(const std::filesystem::path& parentFolder) const {
    auto bundle = parentFolder / folderName();
    auto contents = bundle / "Contents";
    std::filesystem::create_directories(contents);

    if (info_) {
        writePlistFile(contents / "Info.plist", PlistValue(*info_), format_);
    }
    if (executableBytes_) {
        std::string name = name_;
        if (executableName_) {
            name = *executableName_;
        } else if (info_) {
            auto it = info_->find("CFBundleExecutable");
            if (it != info_->end() && it->second.is<std::string>()) {
                name = it->second.as<std::string>();
            }
        }
        auto path = contents / "MacOS" / name;
        writeBytes(path, *executableBytes_);
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }
    if (receipt_) {
        writeBytes(contents / "_MASReceipt" / "receipt", *receipt_);
    }
    for (const auto& [relative, bytes] : files_) {
        writeBytes(bundle / relative, bytes);
    }
    for (const auto& [folder, child] : nested_) {
        child.build(bundle / folder);
    }
    return bundle;
}

}  // namespace quellmark::testing
