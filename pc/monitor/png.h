// The screen as a PNG file, through libpng: a library of its own, so that a program that never
// writes one (the viewer) does not carry libpng and zlib.
#pragma once

#include "pc/monitor/render.h"

#include <string>

namespace pc::render {

// Writes a PNG; gives false with errno-style reason in `error`.
bool write_png(const std::string& path, const Image& img, std::string& error);

// The same for the screen as screen() renders it, a row at a time, with no picture of it in
// memory: the journal's writer. The file is write_png's of screen(a), byte for byte.
bool write_screen_png(const std::string& path, const AdapterFile& a, std::string& error);

} // namespace pc::render
