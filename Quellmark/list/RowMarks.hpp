#pragma once
// Small marks shared by the application rows and their neighbours: the attention label that warns
// about an update needing more than a plain swap, the dot of an update source, the application's
// icon, and the row tint (`setRowTint`, look/LookText) that turns a mark to the selection's
// colour while its row is selected. Each follows the look as it changes; none takes an action.
// Thread contract: GUI thread only.

#include <filesystem>
#include <string>

#include <QIcon>
#include <QWidget>

#include "QuellmarkCore/look/LookInk.hpp"
#include "QuellmarkCore/look/Palette.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/outside/AppIconCache.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"

class QLabel;
class QPainter;

namespace quellmark {

/// Tints `widget` with the palette's `member` of the look where it stands, the selection's
/// primary colour on a selected row, and keeps it so as the look changes.
void setPaletteRowTint(QWidget& widget, Palette::Member member);

struct LookReading;

/// The source's dot as `SourceDot` draws it, for rows painted in one pass: a full circle filling
/// `rect` in the source's colour of the look where it stands.
void paintSourceDot(QPainter& painter, const QRectF& rect, UpdateChannel channel,
                    const LookReading& reading);
/// The application's icon as `AppIconView` draws it: stretched smoothly to `rect`, from the
/// icon's size for that many device pixels.
void paintAppIcon(QPainter& painter, const QRect& rect, const QIcon& icon, qreal pixelRatio);

/// A warning dot and sentence; draws nothing at all for `straightforward` (not even as a pill).
class AttentionLabel final : public QWidget {
  public:
    AttentionLabel(UpdateAttention attention, bool pill, bool mayAsk, QWidget* parent = nullptr);
    /// The label's sentence; empty for `straightforward`.
    const std::string& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string text_;
    bool pill_;
};

/// A full circle of `size` points in the source's colour, centred in a `size` square.
class SourceDot final : public QWidget {
  public:
    SourceDot(UpdateChannel channel, int size, QWidget* parent = nullptr);
    UpdateChannel channel() const { return channel_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    UpdateChannel channel_;
};

/// The bundle's icon from the shared cache, stretched smoothly to `size` points square. The cache
/// always answers, so there is no placeholder of its own.
class AppIconView final : public QWidget {
  public:
    AppIconView(const std::filesystem::path& path, int size, QWidget* parent = nullptr);
    /// Over another cache than the program's shared one.
    AppIconView(const std::filesystem::path& path, int size, AppIconCache<QIcon>& cache,
                QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QIcon icon_;
};

}  // namespace quellmark
