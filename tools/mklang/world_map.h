// world1.gtd: a 640 x 350 map of the world with the code of every language of the set placed
// where it is spoken, over the land mask in content/world-land.txt.
#pragma once

#include "bitmap.h"
#include "render.h"
#include "source.h"

#include <string>
#include <vector>

namespace mklang {

constexpr int map_width = 640;
constexpr int map_height = 350;
// The map stays clear of the front end's prompt on row 23 (from line 308).
constexpr int map_top = 30;

// Land in the map's own projection (Miller cylindrical between two latitudes).
struct LandMask {
    int width = 0;
    int height = 0;
    double north = 0;
    double south = 0;
    std::vector<std::uint8_t> land; // width x height, 1 = land
};

bool parse_land_mask(const std::string& file, LandMask& mask, SourceError& error);

// The pixel of a place, in map coordinates (x from the left edge, y from map_top).
void project(const LandMask& mask, double longitude, double latitude, double& x, double& y);

Bitmap draw_world_map(Renderer& renderer, const LandMask& mask,
                      const std::vector<LanguageSource>& languages);

} // namespace mklang
