#pragma once
// The width arithmetic of an application row: a name over a status line (the note) in the leading
// column, then a trailing item and an action. The row layout measures its parts through one
// `Measurements` cache, sizes the row at its ideal or minimum width, splits the width it is given
// with `split` and takes its height from `height`. Gaps and line spacing are the caller's.
//
// Thread contract: plain values and pure functions; a `Measurements` belongs to its layout's thread.

#include <functional>
#include <optional>
#include <unordered_map>

namespace quellmark {

struct RowWidths {
    RowWidths() = delete;

    /// The ideal and minimum widths of the four parts; an absent part has ideal width 0.
    struct Parts {
        double name = 0;
        double nameMinimum = 0;
        double note = 0;
        double noteMinimum = 0;
        double trailing = 0;
        double trailingMinimum = 0;
        double action = 0;
        double actionMinimum = 0;
        bool operator==(const Parts&) const = default;
    };

    struct Widths {
        double leading = 0;
        double trailing = 0;
        double action = 0;
        bool operator==(const Widths&) const = default;
    };

    /// The measuring cache of one row layout: measured sizes by part (0 name, 1 note, 2 trailing,
    /// 3 action, further parts as the caller likes) and offered width (none: the part's own).
    class Measurements {
      public:
        struct Size {
            double width = 0;
            double height = 0;
            bool operator==(const Size&) const = default;
        };
        using Measure = std::function<Size(int part, std::optional<double> width)>;

        static constexpr std::size_t limit = 64;

        /// The cached size, else `measure`'s, stored; a full cache is emptied before the store.
        Size size(int part, std::optional<double> width, const Measure& measure);
        /// Each of parts 0 to 3 with no width offered (ideal) and offered 0 (minimum).
        Parts parts(const Measure& measure);

        std::size_t count() const { return known_.size(); }
        void clear() { known_.clear(); }

      private:
        struct Key {
            int part = 0;
            std::optional<double> width;
            bool operator==(const Key&) const = default;
        };
        struct KeyHash {
            std::size_t operator()(const Key& key) const noexcept;
        };
        std::unordered_map<Key, Size, KeyHash> known_;
    };

    using Fit = std::function<double(double offered)>;

    /// The gap when a trailing item or an action has a width, the action spacing when both have.
    static double spacing(const Parts& parts, double gap, double actionSpacing);
    static double ideal(const Parts& parts, double gap, double actionSpacing);
    static double minimum(const Parts& parts, double gap, double actionSpacing);
    /// The available width shared out; minimums win over the room, so a narrow row overflows.
    static Widths split(const Parts& parts, double available, double gap, double actionSpacing,
                        const Fit& trailingFit, const Fit& actionFit);
    /// The row's height; reserved room for the line (above 0) stands in for the line's height.
    static double height(double name, double line, double lineRoom, double trailing, double action,
                         double lineSpacing);
    /// The name and its status line as drawn, without reserved room.
    static double drawnLeadingHeight(double name, double line, double lineSpacing);
};

}  // namespace quellmark
