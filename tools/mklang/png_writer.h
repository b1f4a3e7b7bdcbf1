// PNG copies of the pictures, lit pixels white on black as on the screen, for people to look at
// and for tests to compare with what the viewer put in video memory.
#pragma once

#include "tools/mklang/bitmap.h"

#include <string>

namespace mklang {

bool write_png(const Bitmap& picture, const std::string& path, std::string& error);

} // namespace mklang
