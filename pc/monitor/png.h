// The screen as a PNG file, through libpng: a library of its own, so that a program that never
// writes one (the viewer) does not carry libpng and zlib.
#pragma once

#include "pc/monitor/render.h"

#include <string>

namespace pc::render {

// Writes a PNG; gives false with errno-style reason in `error`.
bool write_png(const std::string& path, const Image& img, std::string& error);

} // namespace pc::render
