#include "Quellmark/list/ExternalPage.hpp"

#include <system_error>

namespace quellmark {

ExternalPage::ExternalPage(Opener& opener, AppForBundleID appForBundleID,
                           std::shared_ptr<Clock> clock, FileExists fileExists)
    : opener_(opener),
      appForBundleID_(std::move(appForBundleID)),
      fileExists_(fileExists ? std::move(fileExists)
                             : FileExists([](const std::filesystem::path& path) {
                                   std::error_code ignored;
                                   return std::filesystem::exists(path, ignored);
                               })),
      installed_(
          [this](std::string_view bundleID) {
              return appForBundleID_ && appForBundleID_(bundleID).has_value();
          },
          std::move(clock)) {}

void ExternalPage::openAppStoreUpdates() {
    if (Url::parse(updatesPage)) opener_.open(updatesPage);
}

bool ExternalPage::openAppStorePage(std::optional<std::int64_t> storeID) {
    const std::string text = storeID
                                 ? "macappstore://apps.apple.com/app/id" + std::to_string(*storeID)
                                 : std::string(updatesPage);
    if (!Url::parse(text)) return false;
    return opener_.open(text) == OpenResult::opened;
}

void ExternalPage::openUpdater(const ManagedUpdater& updater, const Url& fallback) {
    const auto copy = updater.installedCopy(
        [this](const std::string& bundleID) -> std::optional<Url> {
            return appForBundleID_ ? appForBundleID_(bundleID) : std::nullopt;
        },
        [this](const Url& fileUrl) { return fileExists_(fileUrl.path()); });
    if (copy) {
        showItem(*copy);
    } else if (updater.url) {
        opener_.open(updater.url->string());
    } else {
        showItem(fallback);
    }
}

void ExternalPage::openSetapp(const Url& fallback) {
    if (fileExists_(std::filesystem::path(setappPath))) {
        showItem(Url::fileUrl(std::string(setappPath)));
    } else {
        showItem(fallback);
    }
}

bool ExternalPage::isInstalled(std::string_view bundleID) {
    return installed_.isInstalled(bundleID);
}

void ExternalPage::showItem(const Url& fileUrl) {
    // Applications are bundles of another system here: they are shown, not started.
    opener_.reveal(fileUrl.path());
}

}  // namespace quellmark
