#pragma once
// The world map's land: a grid of land and sea cells between two latitudes, on the plain
// equirectangular projection (x linear in longitude from 180° W to 180° E, y linear in latitude
// from the north edge down to the south edge). `world()` is 240 × 96 cells of 1.5°, 85° N to
// 59° S, from `worldRows()` ("#" land, "." sea).
// Thread contract: a value; `world()` is built once, safely, on first use.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace quellmark {

struct LandMask {
    /// A point on the map as fractions of its width and height, from the top left.
    struct Position {
        double x = 0;
        double y = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    struct Cell {
        int column = 0;
        int row = 0;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    int columns = 1;
    int rows = 1;
    double north = 0;
    double south = 0;
    /// Row by row from the top: the cell in column c of row r is at r × columns + c.
    std::vector<bool> land;

    /// A mask from row texts; none when `columns` is not above 0, there is no row, `north` is not
    /// above `south`, a row is not `columns` bytes long or holds anything but "#" and ".".
    static std::optional<LandMask> make(const std::vector<std::string_view>& rowTexts, int columns,
                                        double north, double south);

    /// The world mask (one sea cell should its rows ever fail to build).
    static const LandMask& world();
    static const std::array<std::string_view, 96>& worldRows();

    /// Where a point lies on the map, each fraction kept within 0 and 1.
    Position position(double latitude, double longitude) const;
    /// The cell holding a point; the east and south edges fall in the last column and row.
    Cell cell(double latitude, double longitude) const;
    /// False for a cell outside the grid.
    bool isLand(int column, int row) const;
    int landCount() const;
};

}  // namespace quellmark
