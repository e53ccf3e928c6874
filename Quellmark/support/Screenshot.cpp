#include "Quellmark/support/Screenshot.hpp"

#include "QuellmarkCore/support/Log.hpp"

#include <QPixmap>
#include <QWidget>

#include <system_error>

namespace quellmark {

bool saveScreenshot(QWidget& widget, const std::filesystem::path& png) {
    std::error_code error;
    if (png.has_parent_path()) {
        std::filesystem::create_directories(png.parent_path(), error);
    }
    const QPixmap image = widget.grab();
    if (image.isNull() || !image.save(QString::fromStdString(png.string()), "PNG")) {
        Log::category("ui").error("could not save a screenshot to {}", png.string());
        return false;
    }
    return true;
}

}  // namespace quellmark
