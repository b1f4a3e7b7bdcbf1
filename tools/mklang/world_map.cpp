/*
 * Draws a map of the places where languages are spoken, with a code beside each spot.
 * parse_land_mask reads the land as runs of pixels, project turns degrees into positions on that
 * mask, and draw_world_map puts land, title, labels and spots on one bitmap in that order, as
 * later ink is meant to lie on top. Labels are placed between the title and the first label drawn:
 * place_labels needs all the spots at once, and it tests lit pixels rather than whole rectangles,
 * so labels may sit close together.
 */
#include "tools/mklang/world_map.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

namespace mklang {
namespace {

// The Miller projection's height above the equator, for a latitude in degrees. It stays finite at
// the poles: 90 degrees gives 1.25 * ln(tan 81°), about 2.30, where Mercator would run to
// infinity.
double miller(double latitude) {
    double phi = latitude * std::numbers::pi / 180;
    return 1.25 * std::log(std::tan(std::numbers::pi / 4 + 0.4 * phi));
}

bool inside(int x, int y) {
    return x >= 0 && x < map_width && y >= 0 && y < map_height;
}

void clear_ink(Bitmap& b, int x, int y) {
    if (!inside(x, y)) return;
    // The leftmost pixel of a byte is its highest bit: x = 10 is in byte 1 with mask 0x20, so the
    // byte is ANDed with 0xDF.
    b.bits[static_cast<std::size_t>(y * b.bytes_per_row() + x / 8)] &=
        static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
}

void put_ink(Bitmap& b, int x, int y) {
    if (inside(x, y)) b.set_ink(x, y);
}

// A label drawn with a dark halo so that it stays readable over the land's dots.
void stamp(Bitmap& map, const Bitmap& label, int left, int top) {
    // Clearing reaches one pixel beyond the label on every side and has to come before the ink, or
    // it would wipe out the letters.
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
    // `row` is -1 until the header line has been read, then the number of the next row to fill.
    int number = 0, row = -1;
    while (std::getline(in, line)) {
        ++number;
        // Skipped lines are still counted, so the line number in an error is the one an editor
        // shows.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (row < 0) {
            // The width must be the map's own, since mask columns are used as map columns
            // unchanged, and the rows must fit below map_top. North above south keeps project from
            // dividing by zero.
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
        // A row is a list of run lengths, sea and land by turns, sea first. "100 40 500" is 100
        // pixels of sea, 40 of land and 500 of sea, 640 in all; a row that begins with land begins
        // with a run of 0.
        int x = 0, run = 0;
        std::uint8_t state = 0;
        while (words >> run) {
            if (run < 0 || x + run > mask.width) break;
            for (int i = 0; i < run; ++i)
                mask.land[static_cast<std::size_t>(row * mask.width + x + i)] = state;
            x += run;
            state ^= 1;
        }
        // eof tells a line read to its end from one stopped by a word that is no number: "640 x"
        // adds up but is refused.
        if (x != mask.width || !words.eof()) {
            error = {file, number, "the runs of a row must add up to the width"};
            return false;
        }
        ++row;
    }
    // Too many rows are caught as they come; too few show only once the file has ended.
    if (row != mask.height) {
        error = {file, number, "fewer rows than the height"};
        return false;
    }
    return true;
}

// Gives fractions of a pixel, counted from the mask's own top left corner, so the caller adds
// map_top. Longitude is linear: on 640 columns -180 gives 0, 0 gives 320 and 180 gives 640, one
// past the last column. Latitude is scaled between the Miller heights of the mask's edges: north
// gives 0, south gives the height, and places beyond them fall outside that range.
void project(const LandMask& mask, double longitude, double latitude, double& x, double& y) {
    x = (longitude + 180) / 360 * mask.width;
    y = (miller(mask.north) - miller(latitude)) / (miller(mask.north) - miller(mask.south)) *
        mask.height;
}

namespace {

struct Box {
    int left, top, right, bottom; // right and bottom outside
};

// A label's or a spot's place on the map, and which of its pixels are lit.
struct Ink {
    Box box;
    const std::vector<std::uint8_t>* lit = nullptr; // row by row over the box; null: all of it

    // Outside the box nothing is lit, so clash may ask about neighbours without checking edges
    // itself.
    bool at(int x, int y) const {
        if (x < box.left || x >= box.right || y < box.top || y >= box.bottom) return false;
        return !lit || lit->empty() ||
               (*lit)[static_cast<std::size_t>((y - box.top) * (box.right - box.left) + x -
                                               box.left)];
    }
};

// Takes the offsets as they are now, so they must be set first, and points into the label's own
// pixels, so the label must outlive the result. With x = 100, dx = 6 and a width of 20 the box
// runs from 106 up to, not including, 126.
Ink label_ink(const MapLabel& l) {
    return {{l.x + l.dx, l.y + l.dy, l.x + l.dx + l.width, l.y + l.dy + l.height}, &l.lit};
}

Ink spot_ink(const MapLabel& l) {
    return {{l.x - 1, l.y - 1, l.x + 2, l.y + 2}, nullptr};
}

// Each is drawn with a dark pixel around its ink (the halo, the ring): two clash when a lit
// pixel of one is next to or on a lit pixel of the other, as one would wipe the other out.
bool clash(const Ink& a, const Ink& b) {
    const Box& p = a.box;
    const Box& q = b.box;
    // A quick way out when at least one empty pixel lies between the boxes. If q ends at 10 (last
    // pixel 9), p starting at 11 is clear, while p starting at 10 touches and goes on to the pixel
    // test.
    if (p.left - 1 >= q.right || q.left - 1 >= p.right || p.top - 1 >= q.bottom ||
        q.top - 1 >= p.bottom)
        return false;
    // Only the pixels of `a` within one pixel of b's box can touch it. Diagonal neighbours count
    // as touching.
    for (int y = std::max(p.top, q.top - 1); y < std::min(p.bottom, q.bottom + 1); ++y)
        for (int x = std::max(p.left, q.left - 1); x < std::min(p.right, q.right + 1); ++x) {
            if (!a.at(x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (b.at(x + dx, y + dy)) return true;
        }
    return false;
}

// The label of `i` against everything of the others that is placed: which one it touches.
int touching(const std::vector<MapLabel>& labels, const std::vector<char>& placed, std::size_t i) {
    // Returns the first label in list order that is in the way, `i` itself when it covers its own
    // spot, or -1 when it is clear.
    for (std::size_t j = 0; j < labels.size(); ++j) {
        if (j == i) {
            if (clash(label_ink(labels[i]), spot_ink(labels[i]))) return static_cast<int>(i);
            continue;
        }
        // Spots never move, so they count even before their label is placed. Another label counts
        // only once placed, as its offsets mean nothing until then; it is also tested against the
        // spot of `i`.
        if (clash(label_ink(labels[i]), spot_ink(labels[j])) ||
            (placed[j] && (clash(label_ink(labels[i]), label_ink(labels[j])) ||
                           clash(label_ink(labels[j]), spot_ink(labels[i])))))
            return static_cast<int>(j);
    }
    return -1;
}

std::string named(const MapLabel& l) {
    return l.code + " (" + l.file + ":" + std::to_string(l.line) + ")";
}

} // namespace

// Fills in dx and dy of the labels that have none given, without changing the list's order. False
// with `error` set at the first label that cannot stay or be placed.
bool place_labels(std::vector<MapLabel>& labels, std::string& error) {
    std::vector<char> placed(labels.size(), 0);
    // Given labels first: they stay where their sources put them.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i].given) continue;
        // A given label meets only the given ones before it, so each pair is tested once, when its
        // second label comes.
        placed[i] = 1;
        if (int j = touching(labels, placed, i); j >= 0) {
            const std::size_t a = std::min(i, static_cast<std::size_t>(j)),
                              b = std::max(i, static_cast<std::size_t>(j));
            error = a == b ? "the map label of " + named(labels[a]) +
                                 " covers its own spot: give its place other label offsets "
                                 "(DX DY)"
                           : "the map labels of " + named(labels[a]) + " and " + named(labels[b]) +
                                 " overlap: give one of the places other label offsets (DX DY)";
            return false;
        }
    }
    // Each label takes the first free position and is never moved again, so the order of the list
    // decides who gets the better places.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].given) continue;
        MapLabel& l = labels[i];
        const int w = l.width, h = l.height;
        // Beside the spot first, then above and below it, then further out.
        const std::pair<int, int> around[] = {{6, -6},           {6, -h / 2},      {6, 2},
                                              {-w - 6, -6},      {-w - 6, -h / 2}, {-w - 6, 2},
                                              {-w / 2, -h - 4},  {-w / 2, 4},      {6, -h - 6},
                                              {-w - 6, -h - 6},  {6, 8},           {-w - 6, 8},
                                              {-w / 2, -h - 10}, {-w / 2, 10}};
        int first_touched = -1;
        bool clear = false;
        for (auto [dx, dy] : around) {
            l.dx = dx;
            l.dy = dy;
            const int j = touching(labels, placed, i);
            // touching knows nothing of the map's edges, so a position can be free of other labels
            // and still be refused here.
            if (j < 0 && l.x + dx >= 0 && l.x + dx + w <= map_width && l.y + dy >= 0) {
                clear = true;
                break;
            }
            // Kept for the error message; it stays -1 when only the map's edges were in the way,
            // and then no other label is named.
            if (first_touched < 0) first_touched = j;
        }
        if (!clear) {
            error = "the map label of " + named(l) + " finds no place clear of the others" +
                    (first_touched >= 0
                         ? " (" + named(labels[static_cast<std::size_t>(first_touched)]) +
                               " is in the way)"
                         : std::string()) +
                    ": give its place label offsets (DX DY)";
            return false;
        }
        placed[i] = 1;
    }
    return true;
}

bool draw_world_map(Renderer& renderer, const LandMask& mask,
                    const std::vector<LanguageSource>& languages, Bitmap& map, std::string& error) {
    map = blank_bitmap(map_width, map_height);
    // Beyond the mask counts as no land, so land at its very edge is drawn as coast.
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

    std::vector<MapLabel> labels;
    std::vector<Bitmap> images;
    for (const LanguageSource& language : languages) {
        // Rendered once for each language and copied for each of its places.
        Bitmap label = render_label(renderer, language.code, "DejaVu Sans", 13, true);
        for (const Place& place : language.places) {
            double px, py;
            project(mask, place.longitude, place.latitude, px, py);
            MapLabel l;
            l.code = language.code;
            l.file = language.file;
            l.line = place.line;
            l.x = static_cast<int>(std::lround(px));
            // Moves from mask rows to map rows, as project starts at the mask's top.
            l.y = map_top + static_cast<int>(std::lround(py));
            l.width = label.width;
            l.height = label.height;
            // Row by row from the top left, the order in which Ink::at looks pixels up.
            for (int y = 0; y < label.height; ++y)
                for (int x = 0; x < label.width; ++x) l.lit.push_back(label.ink(x, y) ? 1 : 0);
            l.dx = place.label_dx;
            l.dy = place.label_dy;
            l.given = place.label_given;
            labels.push_back(l);
            images.push_back(label);
        }
    }
    // On failure the map already holds the land and the title, but no labels.
    if (!place_labels(labels, error)) return false;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // labels and images were filled side by side, so one index serves both.
        const MapLabel& l = labels[i];
        stamp(map, images[i], l.x + l.dx, l.y + l.dy);
        // The spot itself: a 3 x 3 square with a dark ring.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) clear_ink(map, l.x + dx, l.y + dy);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) put_ink(map, l.x + dx, l.y + dy);
    }
    return true;
}

} // namespace mklang
