/*
 * Turns the detected adapter into a table of where each screen line starts in video memory, then
 * moves the picture's rows there one at a time. The adapter's class and the part of the picture it
 * can show are settled before the rows are loaded, without a mode change; the switch into graphics
 * and the copy follow the loading. Planning and start-up choose the driver the same way and build
 * the same table, so the loaded part matches the copied one.
 */
#include "viewer/display.h"

#include "pc/bgi/bgi.h"
#include "pc/hardware/adapter.h"
#include "viewer/far_pointer.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int driver_cga = 1, driver_mcga = 2, driver_ega = 3, driver_hercules = 7, driver_vga = 9;
constexpr int mode_mcga_640x480 = 5;

// detectgraph's driver and mode, with a VGA taken as the two-colour 640 x 480 mode of the
// MCGA driver, which the VGA also has.
void graphics_driver(int& driver, int& mode) {
    pc::bgi::detectgraph(&driver, &mode);
    // Driver 9 has no case in build_screen_layout, so a VGA left as it is would be turned down for
    // want of a layout.
    if (driver == driver_vga) {
        driver = driver_mcga;
        mode = mode_mcga_640x480;
    }
}

} // namespace

// Asks detectgraph itself, not graphics_driver, which would report a VGA as driver 2 and leave the
// class unset here.
void detect_display_class(ViewerState& v) {
    int driver = 0, mode = 0;
    pc::bgi::detectgraph(&driver, &mode);
    if (driver == driver_cga)
        v.display_class = class_cga;
    else if (driver == driver_hercules)
        v.display_class = class_hercules;
    else if (driver == driver_vga)
        v.display_class = class_other;
}

int build_screen_layout(ViewerState& v, int driver) {
    ScreenLayout& l = v.layout;
    switch (driver) {
    case driver_cga:
        l.video_segment = 0xB800;
        l.bytes_per_line = 80;
        l.screen_width = 640;
        l.screen_height = 200;
        // Two banks of 8192 bytes: even lines in the first, odd lines in the second.
        for (unsigned r = 0; r < l.screen_height; ++r)
            l.line_start[r] = static_cast<std::uint16_t>(8192 * (r % 2) + 80 * (r / 2));
        return 0;
    case driver_mcga:
    case driver_ega:
        l.video_segment = 0xA000;
        l.bytes_per_line = 80;
        l.screen_width = 640;
        // A VGA arrives here as driver 2 too. Even the last of 480 lines, at 80 x 479 = 38320,
        // fits a 16-bit offset.
        l.screen_height = driver == driver_mcga ? 480 : 350;
        for (unsigned r = 0; r < l.screen_height; ++r)
            l.line_start[r] = static_cast<std::uint16_t>(80 * r);
        return 0;
    case driver_hercules:
        l.video_segment = 0xB000;
        l.bytes_per_line = 90;
        l.screen_width = 720;
        // The last line, 347, starts at 8192 x 3 + 90 x 86 = 32316.
        l.screen_height = 348;
        // Four banks of 8192 bytes: line r in bank r mod 4.
        for (unsigned r = 0; r < l.screen_height; ++r)
            l.line_start[r] = static_cast<std::uint16_t>(8192 * (r % 4) + 90 * (r / 4));
        return 0;
    default: return -1;
    }
}

void plan_shown_part(ViewerState& v) {
    int driver = 0, mode = 0;
    graphics_driver(driver, mode);
    // The layout goes into a scratch state, so planning leaves v.layout for start_graphics to
    // fill.
    ViewerState scratch;
    v.shown = {};
    if (driver < 0 || build_screen_layout(scratch, driver) == -1) {
        v.shown.rows = v.shown.bytes = 0; // graphics will not start: nothing shows
        return;
    }
    v.shown.rows = scratch.layout.screen_height;
    v.shown.bytes = scratch.layout.bytes_per_line;
}

int start_graphics(ViewerState& v) {
    int driver = 0, mode = 0;
    graphics_driver(driver, mode);
    // A negative driver would fail in build_screen_layout as well; testing it first gives it its
    // own message.
    if (driver < 0) {
        std::fprintf(v.out, "No Graphics Card\n");
        return 1;
    }
    // Built before initgraph, so that an adapter without a layout keeps its mode.
    if (build_screen_layout(v, driver) == -1) {
        std::fprintf(v.out, "Error creating Table\n");
        return 1;
    }
    pc::set_title("ridireri");
    pc::bgi::initgraph(&driver, &mode, "");
    const int code = pc::bgi::graphresult();
    if (code < 0) {
        std::fprintf(v.out, "Graphics error %d: %s", code, pc::bgi::grapherrormsg(code));
        return 1;
    }
    return 0;
}

void copy_rows_to_screen(ViewerState& v, const PictureBuffer& buffer, std::uint16_t bytes_per_row,
                         std::uint16_t rows) {
    const ScreenLayout& l = v.layout;
    std::uint16_t n = bytes_per_row, rest = 0;
    // With rows of 100 bytes on an 80-byte line, n is 80 and rest 20: the right edge is cut off,
    // yet the source still moves on 100.
    if (bytes_per_row >= l.bytes_per_line) {
        n = l.bytes_per_line;
        rest = static_cast<std::uint16_t>(bytes_per_row - l.bytes_per_line);
    }
    FarPointer source;
    for (unsigned r = 0; r < rows && r < l.screen_height; ++r) {
        // A row outside the buffer is skipped and its screen line left as it was.
        const std::uint8_t* from = far_address(buffer, source, n);
        std::uint8_t* to = pc::video_pointer(l.video_segment, l.line_start[r], n);
        if (from != nullptr && to != nullptr) std::memcpy(to, from, n);
        source.offset = static_cast<std::uint16_t>(source.offset + n + rest);
        // Without this the 16-bit offset would wrap once the rows passed 64 KB. After one row of
        // 100 bytes, 0:100 becomes 6:4.
        source = normalise_far_pointer(source);
    }
    pc::note_change();
}

int show_picture(ViewerState& v) {
    const int status = start_graphics(v);
    if (status != 0) return status;
    // The screen height can be read only now that start_graphics has filled the layout.
    const std::uint16_t length = v.tiff.image_length;
    const std::uint16_t rows = length <= v.layout.screen_height ? length : v.layout.screen_height;
    copy_rows_to_screen(v, v.picture_buffer, v.tiff.bytes_per_row, rows);
    // Run on its own, the viewer leaves its picture in the window after it ends.
    pc::keep_screen_after_exit();
    return 0;
}
