#include "QuellmarkCore/look/CustomLook.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

namespace quellmark {

namespace {

using LookJson = nlohmann::json;

LookColor opaqueSeed(const LookColor& color) { return color.snapped().withAlpha(1); }

template <std::size_t N>
bool contains(const std::array<LookRole, N>& roles, LookRole role) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

/// The override a role keeps, or none when the role takes no override.
std::optional<LookColor> kept(LookRole role, const LookColor& color) {
    if (!contains(CustomLook::workedOutRoles, role)) {
        return std::nullopt;
    }
    const double alpha = contains(CustomLook::translucentRoles, role)
                             ? LookColor::byte(color.alpha) / 255.0
                             : 1.0;
    return color.snapped().withAlpha(alpha);
}

struct PresetRow {
    std::uint32_t darkGround, darkSidebar, darkInk, darkAccent, band;
    std::uint32_t lightGround, lightSidebar, lightInk, lightAccent;
};

constexpr std::array<PresetRow, 6> presetRows{{
    {0x0B2237, 0x081C2E, 0xEAF4F6, 0x1FD1C1, 0x0E2C42, 0xF2F7F8, 0xE4EDF0, 0x0B2237, 0x1FD1C1},
    {0x0F1B2D, 0x0B1524, 0xE8EEF7, 0x4C9BFF, 0x14263F, 0xF4F7FB, 0xE6ECF5, 0x0F1B2D, 0x1F6FEB},
    {0x1C1C1E, 0x151517, 0xF2F2F7, 0xA8B3C2, 0x2A2A2E, 0xF5F5F7, 0xE8E8ED, 0x1D1D1F, 0x4A5568},
    {0x221C16, 0x1A1510, 0xF3EBDD, 0xE8935A, 0x3A2A1C, 0xF7F2EA, 0xEDE5D8, 0x2B2118, 0xC2571A},
    {0x10221A, 0x0B1912, 0xE7F3EC, 0x5BD68A, 0x163326, 0xF1F6F1, 0xE2ECE3, 0x10221A, 0x1E7A46},
    {0x1E1630, 0x171026, 0xEEE9F8, 0xB68CFF, 0x2B2046, 0xF6F3FB, 0xE9E3F5, 0x1E1630, 0x6B3FD1},
}};

LookJson sideJson(const CustomLook::Side& side) {
    const auto& s = side.seeds;
    LookJson seeds = {{"ground", s.ground().hexString()},
                  {"sidebar", s.sidebar().hexString()},
                  {"ink", s.ink().hexString()},
                  {"accent", s.accent().hexString()},
                  {"band", s.band().hexString()}};
    LookJson overrides = LookJson::object();
    for (const auto& [role, color] : side.overrides()) {
        overrides[std::string(rawValue(role))] = color.hexString();
    }
    return {{"seeds", std::move(seeds)}, {"overrides", std::move(overrides)}};
}

std::optional<std::int64_t> wholeNumber(const LookJson& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number) || number != std::round(number) || std::fabs(number) >= 1'000'000) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

std::optional<LookColor> colorAt(const LookJson& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return LookColor::fromHexString(found->get_ref<const std::string&>());
}

std::optional<CustomLook::Side> readSide(const LookJson& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object()) {
        return std::nullopt;
    }
    const auto seeds = found->find("seeds");
    if (seeds == found->end() || !seeds->is_object()) {
        return std::nullopt;
    }
    std::array<LookColor, 5> colors;
    const std::array<const char*, 5> names{"ground", "sidebar", "ink", "accent", "band"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto color = colorAt(*seeds, names[i]);
        if (!color) {
            return std::nullopt;
        }
        colors[i] = *color;
    }
    LookColors overrides;
    if (const auto stored = found->find("overrides");
        stored != found->end() && stored->is_object()) {
        for (const auto& [name, value] : stored->items()) {
            const auto role = fromRawValue<LookRole>(name);
            if (!role || !value.is_string()) {
                continue;
            }
            if (const auto color = LookColor::fromHexString(value.get_ref<const std::string&>())) {
                overrides[*role] = *color;
            }
        }
    }
    return CustomLook::Side(
        CustomLook::Seeds(colors[0], colors[1], colors[2], colors[3], colors[4]), overrides);
}

template <StringEnum E>
E styleField(const LookJson& style, const char* key) {
    const auto found = style.find(key);
    if (found == style.end() || !found->is_string()) {
        return E{};
    }
    return fromRawValue<E>(found->get_ref<const std::string&>()).value_or(E{});
}

}  // namespace

CustomLook::Seeds::Seeds(LookColor ground, LookColor sidebar, LookColor ink, LookColor accent,
                         LookColor band)
    : ground_(opaqueSeed(ground)),
      sidebar_(opaqueSeed(sidebar)),
      ink_(opaqueSeed(ink)),
      accent_(opaqueSeed(accent)),
      band_(opaqueSeed(band)) {}

void CustomLook::Seeds::setGround(const LookColor& color) { ground_ = opaqueSeed(color); }
void CustomLook::Seeds::setSidebar(const LookColor& color) { sidebar_ = opaqueSeed(color); }
void CustomLook::Seeds::setInk(const LookColor& color) { ink_ = opaqueSeed(color); }
void CustomLook::Seeds::setAccent(const LookColor& color) { accent_ = opaqueSeed(color); }
void CustomLook::Seeds::setBand(const LookColor& color) { band_ = opaqueSeed(color); }

CustomLook::Side::Side(Seeds seeds, const LookColors& overrides) : seeds(std::move(seeds)) {
    setOverrides(overrides);
}

void CustomLook::Side::setOverrides(const LookColors& overrides) {
    overrides_.clear();
    for (const auto& [role, color] : overrides) {
        setOverride(role, color);
    }
}

void CustomLook::Side::setOverride(LookRole role, const LookColor& color) {
    if (const auto color_ = kept(role, color)) {
        overrides_[role] = *color_;
    }
}

void CustomLook::Side::removeOverride(LookRole role) { overrides_.erase(role); }

CustomLook::CustomLook(Side dark, Side light, Style style)
    : dark(std::move(dark)), light(std::move(light)), style(style) {}

CustomLook::Side& CustomLook::operator[](LookAppearance appearance) {
    return appearance == LookAppearance::dark ? dark : light;
}

const CustomLook::Side& CustomLook::operator[](LookAppearance appearance) const {
    return appearance == LookAppearance::dark ? dark : light;
}

CustomLook CustomLook::presetLook(Preset preset) {
    const PresetRow& row = presetRows[static_cast<std::size_t>(preset)];
    const auto c = [](std::uint32_t hex) { return LookColor::fromHex(hex, 1); };
    return CustomLook(
        Side(Seeds(c(row.darkGround), c(row.darkSidebar), c(row.darkInk), c(row.darkAccent),
                   c(row.band))),
        Side(Seeds(c(row.lightGround), c(row.lightSidebar), c(row.lightInk), c(row.lightAccent),
                   c(row.band))),
        Style{});
}

std::string CustomLook::stored() const {
    try {
        const LookJson record = {
            {"version", currentVersion},
            {"dark", sideJson(dark)},
            {"light", sideJson(light)},
            {"style",
             {{"sectionTitles", std::string(rawValue(style.sectionTitles))},
              {"topBar", std::string(rawValue(style.topBar))},
              {"sourceDots", std::string(rawValue(style.sourceDots))}}},
        };
        // nlohmann keeps object keys sorted, and a compact dump has no white space.
        return record.dump();
    } catch (const LookJson::exception&) {
        return {};
    }
}

std::optional<CustomLook> CustomLook::fromStored(const std::optional<std::string_view>& data) {
    if (!data || data->empty() || data->size() > maximumStoredSize) {
        return std::nullopt;
    }
    const LookJson record = LookJson::parse(data->begin(), data->end(), nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
        return std::nullopt;
    }
    const auto version = record.find("version");
    if (version == record.end() || wholeNumber(*version) != currentVersion) {
        return std::nullopt;
    }
    auto darkSide = readSide(record, "dark");
    if (!darkSide) {
        return std::nullopt;
    }
    auto lightSide = readSide(record, "light");
    if (!lightSide) {
        return std::nullopt;
    }
    static const LookJson emptyObject = LookJson::object();
    const auto styleEntry = record.find("style");
    const LookJson& style =
        styleEntry != record.end() && styleEntry->is_object() ? *styleEntry : emptyObject;
    return CustomLook(std::move(*darkSide), std::move(*lightSide),
                      Style{styleField<SectionTitles>(style, "sectionTitles"),
                            styleField<TopBar>(style, "topBar"),
                            styleField<SourceDots>(style, "sourceDots")});
}

std::optional<CustomLook::Preset> CustomLook::preset() const {
    if (!dark.overrides().empty() || !light.overrides().empty()) {
        return std::nullopt;
    }
    for (const Preset candidate : allCases<Preset>()) {
        const CustomLook look = presetLook(candidate);
        if (look.dark.seeds == dark.seeds && look.light.seeds == light.seeds) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
