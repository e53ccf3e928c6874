#include "Quellmark/AppBaseline.hpp"

#include "QuellmarkCore/support/AppIdentity.hpp"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace quellmark {
namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void applyNames() {
    QCoreApplication::setApplicationName(fromView(kAppName));
    QCoreApplication::setApplicationVersion(fromView(kAppVersion));
}

void applyBaseline(QApplication& app) {
    applyNames();
    QGuiApplication::setDesktopFileName(fromView(kBundleIdentifier));
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        app.setStyle(fusion);  // the application takes ownership
        // The desktop theme's palette would otherwise leak in; the look code sets ours later.
        app.setPalette(fusion->standardPalette());
    }
}

}  // namespace quellmark
