// In the browser there is no libpng: the journal, which is a tool of the Linux build, writes
// no pictures here.
#include "pc/monitor/png.h"

namespace pc::render {

bool write_png(const std::string&, const Image&, std::string& error) {
    error = "no PNG pictures in the browser";
    return false;
}

bool write_screen_png(const std::string&, const AdapterFile&, std::string& error) {
    error = "no PNG pictures in the browser";
    return false;
}

} // namespace pc::render
