#include "viewer/driver.h"

#include "pc/bios/keyboard.h"
#include "pc/dos/console_stdio.h"
#include "pc/dos/dos.h"
#include "viewer/display.h"
#include "viewer/strip_loader.h"
#include "viewer/tiff_directory.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int status_usage = 1;
constexpr int status_failed = 2;

// Rows and strip tables are read straight from the file at their positions; the stream's own
// buffer only serves the many small reads of the directory.
constexpr std::size_t stream_buffer_size = 16 * 1024;

struct OpenPicture {
    std::FILE* file = nullptr;
    std::unique_ptr<char[]> buffer;
    ~OpenPicture() {
        if (file) std::fclose(file);
    }
};

// Opens the DOS file name for reading as raw bytes. As on DOS, a directory or an empty name
// is no file that can be opened.
bool open_picture(const std::string& dos_name, OpenPicture& picture) {
    const std::optional<std::string> path = pc::dos::resolve_existing(dos_name);
    if (dos_name.empty() || !path) return false;
    struct stat st;
    if (stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    picture.file = std::fopen(path->c_str(), "rb");
    if (!picture.file) return false;
    picture.buffer = std::make_unique<char[]>(stream_buffer_size);
    std::setvbuf(picture.file, picture.buffer.get(), _IOFBF, stream_buffer_size);
    return true;
}

struct PictureMemory {
    PictureBuffer* block;
    ~PictureMemory() {
        std::free(block->data);
        *block = {};
    }
};

} // namespace

void print_usage(ViewerState& v) {
    std::fputs("\n\nCommand Line: GLIMRAST filename [-v] [-m&] [-?]", v.out);
    std::fputs("\n\twhere: -v = display TIFF tag data", v.out);
    std::fputs("\n\twhere: -mc = type of display is cga", v.out);
    std::fputs("\n\t       -mm = type of display is monochrome", v.out);
    std::fputs("\n\t       -mv = type of display is vga", v.out);
    std::fputs("\n\t       -? = display this screen", v.out);
}

bool parse_command_line(ViewerState& v, int argc, const char* const* argv) {
    v.file_name.clear();
    if (argc <= 1) {
        print_usage(v);
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] != '-') {
            v.file_name = a; // the last name wins
            continue;
        }
        if (a[1] == '?') {
            print_usage(v);
            return false;
        }
        if (a[1] == 'v' || a[1] == 'V') v.show_tags = 1;
        // Every other option, "-mc", "-mm", "-mv" and a lone "-" among them, is ignored: the
        // display is always the detected one.
    }
    return true;
}

int run_viewer(ViewerState& v, int argc, const char* const* argv) {
    if (!parse_command_line(v, argc, argv)) return status_usage;

    OpenPicture picture;
    if (!open_picture(v.file_name, picture)) {
        std::fprintf(v.out, "Error opening %s.\n",
                     pc::for_host_terminal(v.out, v.file_name).c_str());
        return status_failed;
    }
    std::FILE* file = picture.file;

    TiffInfo& t = v.tiff;
    switch (read_picture_directory(v, file)) {
    case DirectoryOutcome::not_tiff: std::fputs("Not a TIFF file\n", v.out); return status_failed;
    case DirectoryOutcome::bad_version:
        std::fprintf(v.out, "Version %d of TIFF not supported\n",
                     static_cast<std::int16_t>(t.version));
        return status_failed;
    case DirectoryOutcome::directory_read: break;
    }

    if (v.show_tags) {
        std::fputs("Hit any key\n", v.out);
        std::fflush(v.out);
        pc::keyboard::Key key;
        (void)pc::keyboard::read_key(key); // at the end of input the run just goes on
    }

    // From here on photometric 1 means: invert every row on loading.
    t.photometric ^= 1;

    if (t.image_width == 0 || t.image_length == 0 || t.strip_offsets == 0) {
        std::fputs("Illegal size values\n", v.out);
        return status_failed;
    }
    t.picture_size = static_cast<std::uint32_t>(t.image_length) * t.bytes_per_row;

    // Rows the loader never writes show as black.
    v.picture_buffer.data = static_cast<std::uint8_t*>(std::calloc(t.picture_size, 1));
    if (v.picture_buffer.data == nullptr) {
        std::fputs("Error allocating memory\n", v.out);
        return status_failed;
    }
    v.picture_buffer.size = t.picture_size;
    PictureMemory memory{&v.picture_buffer};

    detect_display_class(v); // before loading: the loader fits the rows to the class
    plan_shown_part(v);      // and reads no more of them than the screen shows
    if (load_picture(v, file) == -1) return status_failed;
    const int status = show_picture(v);
    std::fflush(v.out);
    return status;
}
