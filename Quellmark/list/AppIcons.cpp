#include "Quellmark/list/AppIcons.hpp"

#include <QFileIconProvider>
#include <QFileInfo>

namespace quellmark {

AppIconCache<QIcon>& sharedAppIcons() {
    static AppIconCache<QIcon> cache([](const std::filesystem::path& path) {
        // The provider answers with a generic icon for a path that is missing or unknown.
        QFileIconProvider provider;
        return provider.icon(QFileInfo(QString::fromStdString(path.string())));
    });
    return cache;
}

}  // namespace quellmark
