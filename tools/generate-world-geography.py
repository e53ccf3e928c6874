#!/usr/bin/env python3
"""Writes the world land mask and the country points into QuellmarkCore/connections.

Run once by hand when the geography should change; the build never runs it. Needs GMT with the
GSHHG coastlines (Debian: gmt gmt-gshhg-low) and tzdata's zone.tab.

- Land mask: `gmt grdlandmask -R-180/180/-59/85 -I1.5 -r -Dl -N0/1/0/1/0`: 240 x 96 cells of
  1.5 degrees, each land when its centre lies on land (lakes count as sea, islands in lakes as
  land) at GSHHG's low resolution.
- Country points: the coordinates of each code's first zone in zone.tab (its principal city),
  except the codes in OVERRIDES (capitals where zone.tab's first zone is another city, and codes
  that zone.tab lacks), rounded to 0.01 degree.
"""
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
AREA = ROOT / "QuellmarkCore" / "connections"

CODES = """AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ
BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC
EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM
HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI
LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE
NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC
SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW
TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS XK YE YT ZA ZM ZW""".split()

OVERRIDES = {
    "US": (38.90, -77.04), "GB": (51.51, -0.13), "DE": (52.52, 13.40), "FR": (48.86, 2.35),
    "NL": (52.37, 4.90), "IE": (53.35, -6.26), "CA": (45.42, -75.70), "BR": (-15.79, -47.88),
    "CN": (39.90, 116.41), "JP": (35.68, 139.69), "IN": (28.61, 77.21), "SG": (1.35, 103.82),
    "HK": (22.32, 114.17), "AU": (-35.28, 149.13), "NZ": (-41.29, 174.78),
    "ZA": (-25.75, 28.19), "RU": (55.76, 37.62), "AQ": (-77.85, 166.67), "KI": (1.33, 172.98),
    "UM": (19.28, 166.65), "BV": (-54.42, 3.36), "XK": (42.66, 21.17),
    # Heard Island, the main island of HM (not in zone.tab).
    "HM": (-53.10, 73.51),
}


def degrees(text):
    sign = -1 if text[0] == "-" else 1
    digits = text[1:]
    head = 2 if len(digits) in (4, 6) else 3
    value = int(digits[:head]) + int(digits[head:head + 2]) / 60
    if len(digits) > head + 2:
        value += int(digits[head + 2:]) / 3600
    return sign * value


def zone_points():
    points = {}
    for line in open("/usr/share/zoneinfo/zone.tab", encoding="utf-8"):
        if line.startswith("#"):
            continue
        code, coordinates = line.split("\t")[:2]
        match = re.fullmatch(r"([+-]\d+)([+-]\d+)", coordinates)
        if code not in points:
            points[code] = (degrees(match.group(1)), degrees(match.group(2)))
    return points


def world_rows():
    with tempfile.TemporaryDirectory() as folder:
        grid = pathlib.Path(folder) / "mask.nc"
        subprocess.run(["gmt", "grdlandmask", "-R-180/180/-59/85", "-I1.5", "-r", "-Dl",
                        "-N0/1/0/1/0", f"-G{grid}"], check=True, cwd=folder)
        text = subprocess.run(["gmt", "grd2xyz", str(grid)], check=True, capture_output=True,
                              text=True, cwd=folder).stdout
    cells = {}
    for line in text.splitlines():
        x, y, z = line.split()
        column = round((float(x) + 180) / 1.5 - 0.5)
        row = round((85 - float(y)) / 1.5 - 0.5)
        cells[(column, row)] = float(z) > 0.5
    return ["".join("#" if cells[(c, r)] else "." for c in range(240)) for r in range(96)]


def replace_between(path, marker, body):
    text = path.read_text()
    begin = f"// BEGIN generated {marker}\n"
    end = f"// END generated {marker}\n"
    start = text.index(begin) + len(begin)
    stop = text.index(end)
    path.write_text(text[:start] + body + text[stop:])


def main():
    rows = world_rows()
    body = "constexpr std::array<std::string_view, 96> kWorldRows = {\n"
    body += "".join(f'    "{row}",\n' for row in rows) + "};\n"
    replace_between(AREA / "LandMask.cpp", "world rows", body)

    zones = zone_points()
    body = f"constexpr std::array<CountryPointRow, {len(CODES)}> kCountryPointRows = {{{{\n"
    for code in CODES:
        latitude, longitude = OVERRIDES.get(code) or zones[code]
        body += f'    {{"{code}", {latitude:.2f}, {longitude:.2f}}},\n'
    body += "}};\n"
    replace_between(AREA / "CountryPoints.cpp", "country points", body)
    subprocess.run(["clang-format", "-i", str(AREA / "LandMask.cpp"),
                    str(AREA / "CountryPoints.cpp")], check=True, cwd=ROOT)
    land = sum(row.count("#") for row in rows)
    print(f"{land} land cells, {len(CODES)} country points", file=sys.stderr)


if __name__ == "__main__":
    main()
