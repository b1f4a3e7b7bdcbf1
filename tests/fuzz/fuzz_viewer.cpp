// The viewer's reader and loader over any bytes: the directory, the driver's checks between
// the two, and the loading of the rows into a buffer of exactly picture_size bytes, which
// AddressSanitizer watches. The input is the picture file; its size picks the display class,
// whether the tag dump is on and whether only the screen's part is loaded, so that mutations
// reach every fitting rule.
#include "viewer/strip_loader.h"
#include "viewer/tiff_directory.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Bigger pictures take the same paths, only slower.
constexpr std::uint32_t largest_picture = 1u << 20;

std::FILE* messages() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A real file, so that seeks and reads past the end behave as they do on disk.
    const int fd = memfd_create("picture", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    lseek(fd, 0, SEEK_SET);
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        return 0;
    }
    ViewerState v;
    v.out = messages();
    v.display_class = static_cast<std::uint16_t>(size % 3);
    v.show_tags = static_cast<std::uint16_t>(size / 3 % 2);
    // Half the inputs load only what the screen of the class shows, as the viewer does.
    constexpr ShownPart screen_of_class[] = {{200, 80}, {348, 90}, {480, 80}};
    if (size / 6 % 2 == 1) v.shown = screen_of_class[v.display_class];
    if (read_picture_directory(v, file) == DirectoryOutcome::directory_read) {
        TiffInfo& t = v.tiff;
        t.photometric ^= 1;
        if (t.image_width != 0 && t.image_length != 0 && t.strip_offsets != 0) {
            t.picture_size = static_cast<std::uint32_t>(t.image_length) * t.bytes_per_row;
            if (t.picture_size <= largest_picture) {
                // malloc, not calloc: rows the loader writes are checked, the rest untouched.
                v.picture_buffer.data = static_cast<std::uint8_t*>(std::malloc(t.picture_size));
                v.picture_buffer.size = t.picture_size;
                if (v.picture_buffer.data) (void)load_picture(v, file);
                std::free(v.picture_buffer.data);
            }
        }
    }
    std::fclose(file);
    return 0;
}
