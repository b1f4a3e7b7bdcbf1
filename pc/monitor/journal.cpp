#include "pc/monitor/journal.h"

#include "pc/hardware/adapter.h"
#include "pc/monitor/render.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::journal {
namespace {

PngWriter png_writer = nullptr;

const char* directory() {
    const char* dir = std::getenv("PCSCREEN_JOURNAL");
    return dir && *dir ? dir : nullptr;
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void write_file(const std::string& path, const std::string& data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, data);
    close(fd);
}

} // namespace

void set_png_writer(PngWriter writer) {
    png_writer = writer;
}

bool enabled() {
    return directory() != nullptr;
}

void save_screen() {
    const char* dir = directory();
    if (!dir) return;
    mkdir(dir, 0755);
    AdapterFile& a = adapter();
    unsigned n = a.journal_sequence.fetch_add(1) + 1;
    char name[16];
    std::snprintf(name, sizeof name, "%06u", n);
    std::string base = std::string(dir) + "/" + name;
    write_file(base + ".txt", render::text(a));
    std::string error;
    if (png_writer) png_writer(base + ".png", render::screen(a), error);
    log("screen", name);
}

void log(std::string_view kind, std::string_view text) {
    const char* dir = directory();
    if (!dir) return;
    mkdir(dir, 0755);
    std::string line;
    line.append(kind).append(" ").append(text).append("\n");
    // One write on an O_APPEND file: lines of several processes never interleave.
    int fd = open((std::string(dir) + "/journal.log").c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    write_all(fd, line);
    close(fd);
}

} // namespace pc::journal
