// world1.gtd: a 640 x 350 map of the world with the code of every language of the set placed
// where it is spoken, over the land mask in content/world-land.txt.
#pragma once

#include "tools/mklang/bitmap.h"
#include "tools/mklang/render.h"
#include "tools/mklang/source.h"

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

// A language's code on the map: the spot it stands for and the box of its label, in map
// pixels.
struct MapLabel {
    std::string code;
    std::string file; // the source and the line of its place, for errors
    int line = 0;
    int x = 0, y = 0; // the spot
    int width = 0, height = 0;
    int dx = 6, dy = -6;           // the label's top left corner from the spot
    bool given = false;            // the source gives the offset
    std::vector<std::uint8_t> lit; // width x height, 1 where the label has ink; empty: all
};

// Labels may not touch each other's labels or spots: each is drawn with a dark pixel around
// its ink, which would wipe out ink of the other. A label whose offset the source does
// not give goes to the first place around its spot that is clear; false, naming the two,
// when two given labels overlap or a free one finds no clear place.
bool place_labels(std::vector<MapLabel>& labels, std::string& error);

// The map, or false with the error of place_labels.
bool draw_world_map(Renderer& renderer, const LandMask& mask,
                    const std::vector<LanguageSource>& languages, Bitmap& map, std::string& error);

} // namespace mklang
