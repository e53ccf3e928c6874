#pragma once
// The look's colours as the windows draw them: one table per look generation with both sides'
// colours, normal and with increased contrast, shared by every reader until the next visible
// change; and which side a window takes from what the desktop says of its colour scheme.
// Thread contract: `table()` and `color()` may be called from any thread. The tables' mutex and
// the snapshot's are never held together: the snapshot is copied first, then the table is
// looked up or replaced under the tables' own mutex.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "QuellmarkCore/look/LookDrawn.hpp"
#include "QuellmarkCore/look/LookTokens.hpp"

namespace quellmark {

class LookColorTables {
public:
    struct Table {
        std::int64_t generation;
        LookTokens dark;
        LookTokens light;
        LookTokens darkContrast;
        LookTokens lightContrast;

        const LookTokens& tokens(LookAppearance appearance, bool increasedContrast) const;
    };

    explicit LookColorTables(const LookDrawn& drawn);

    /// The table of the current generation: the same object until the look changes visibly, a
    /// new one after, so a reader that compares tables knows to redraw.
    std::shared_ptr<const Table> table() const;
    /// One role's colour for a window side: the worn custom look's, else the built-in look's.
    LookColor color(LookRole role, LookAppearance appearance, bool increasedContrast) const;

private:
    const LookDrawn& drawn_;
    mutable std::mutex lock_;
    mutable std::shared_ptr<const Table> built_;
};

namespace look_window_side {

/// The desktop portal's setting that says which scheme the person prefers.
inline constexpr std::string_view portalNamespace = "org.freedesktop.appearance";
inline constexpr std::string_view portalKey = "color-scheme";
inline constexpr std::uint32_t prefersDark = 1;
inline constexpr std::uint32_t prefersLight = 2;

/// The portal's preference when it states one; otherwise the side of the desktop palette's
/// window colour (lightness 0...1, below one half is dark).
LookAppearance fromDesktop(std::optional<std::uint32_t> colorScheme, double windowLightness);

}  // namespace look_window_side

}  // namespace quellmark
