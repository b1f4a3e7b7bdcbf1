#include "world_map.h"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace mklang {
namespace {

double miller(double latitude) {
    double phi = latitude * std::numbers::pi / 180;
    return 1.25 * std::log(std::tan(std::numbers::pi / 4 + 0.4 * phi));
}

bool inside(int x, int y) {
    return x >= 0 && x < map_width && y >= 0 && y < map_height;
}

void clear_ink(Bitmap& b, int x, int y) {
    if (!inside(x, y)) return;
    b.bits[static_cast<std::size_t>(y * b.bytes_per_row() + x / 8)] &=
        static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
}

void put_ink(Bitmap& b, int x, int y) {
    if (inside(x, y)) b.set_ink(x, y);
}

// A label drawn with a dark halo so that it stays readable over the land's dots.
void stamp(Bitmap& map, const Bitmap& label, int left, int top) {
    for (int y = -1; y <= label.height; ++y)
        for (int x = -1; x <= label.width; ++x) clear_ink(map, left + x, top + y);
    for (int y = 0; y < label.height; ++y)
        for (int x = 0; x < label.width; ++x)
            if (label.ink(x, y)) put_ink(map, left + x, top + y);
}

} // namespace

bool parse_land_mask(const std::string& file, LandMask& mask, SourceError& error) {
    std::ifstream in(file);
    if (!in) {
        error = {file, 0, "cannot open the land mask"};
        return false;
    }
    std::string line;
    int number = 0, row = -1;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (row < 0) {
            if (!(words >> mask.width >> mask.height >> mask.north >> mask.south) ||
                mask.width != map_width || mask.height < 1 || map_top + mask.height > map_height ||
                mask.north <= mask.south) {
                error = {file, number, "expected \"640 HEIGHT NORTH SOUTH\""};
                return false;
            }
            mask.land.assign(static_cast<std::size_t>(mask.width * mask.height), 0);
            row = 0;
            continue;
        }
        if (row >= mask.height) {
            error = {file, number, "more rows than the height"};
            return false;
        }
        int x = 0, run = 0;
        std::uint8_t state = 0;
        while (words >> run) {
            if (run < 0 || x + run > mask.width) break;
            for (int i = 0; i < run; ++i)
                mask.land[static_cast<std::size_t>(row * mask.width + x + i)] = state;
            x += run;
            state ^= 1;
        }
        if (x != mask.width || !words.eof()) {
            error = {file, number, "the runs of a row must add up to the width"};
            return false;
        }
        ++row;
    }
    if (row != mask.height) {
        error = {file, number, "fewer rows than the height"};
        return false;
    }
    return true;
}

void project(const LandMask& mask, double longitude, double latitude, double& x, double& y) {
    x = (longitude + 180) / 360 * mask.width;
    y = (miller(mask.north) - miller(latitude)) / (miller(mask.north) - miller(mask.south)) *
        mask.height;
}

Bitmap draw_world_map(Renderer& renderer, const LandMask& mask,
                      const std::vector<LanguageSource>& languages) {
    Bitmap map = blank_bitmap(map_width, map_height);
    auto land = [&](int x, int y) {
        return x >= 0 && x < mask.width && y >= 0 && y < mask.height &&
               mask.land[static_cast<std::size_t>(y * mask.width + x)];
    };
    // Coasts solid, the land inside them a sparse grid of dots.
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            if (!land(x, y)) continue;
            bool coast = !land(x - 1, y) || !land(x + 1, y) || !land(x, y - 1) || !land(x, y + 1);
            if (coast || (x % 2 == 0 && y % 2 == 0)) put_ink(map, x, map_top + y);
        }

    Bitmap title = render_label(renderer, "The languages of this set, where they are spoken",
                                "DejaVu Sans", 15, false);
    stamp(map, title, (map_width - title.width) / 2, 6);

    for (const LanguageSource& language : languages) {
        Bitmap label = render_label(renderer, language.code, "DejaVu Sans", 13, true);
        for (const Place& place : language.places) {
            double px, py;
            project(mask, place.longitude, place.latitude, px, py);
            int x = static_cast<int>(std::lround(px));
            int y = map_top + static_cast<int>(std::lround(py));
            int left = x + place.label_dx, top = y + place.label_dy;
            stamp(map, label, left, top);
            // The spot itself: a 3 x 3 square with a dark ring.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) clear_ink(map, x + dx, y + dy);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) put_ink(map, x + dx, y + dy);
        }
    }
    return map;
}

} // namespace mklang
