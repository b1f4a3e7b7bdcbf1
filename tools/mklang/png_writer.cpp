/*
 * Copies a one-bit picture into a 32-bit Cairo image surface, encodes that surface as a PNG and
 * turns a failed write into an error text.
 */
#include "tools/mklang/png_writer.h"

#include <cairo.h>

namespace mklang {

bool write_png(const Bitmap& picture, const std::string& path, std::string& error) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad its rows, so each row starts at a multiple of the stride, not of the width.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < picture.width; ++x) row[x] = picture.ink(x, y) ? 0xFFFFFF : 0;
    }
    // Cairo must be told of pixels written behind its back before it reads them.
    cairo_surface_mark_dirty(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}

} // namespace mklang
