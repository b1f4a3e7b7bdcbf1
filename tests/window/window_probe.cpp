// A small program on the virtual PC for the window's tests and benchmark.
//   window_probe keys          make an adapter (and so its window), print its path, then print
//                              every key read as "AA SS" (hex ASCII and scan), "end" at the end
//   window_probe keep TEXT     make an adapter, write TEXT in mode 11h, leave the window on
//   window_probe changes N MS [ROW]  on the adapter of PCSCREEN: N changes MS apart (a
//                              character on ROW, 0 unless given), each printed as
//                              "change COUNTER NANOSECONDS" (the monotonic clock)
//   window_probe watch S       for S seconds, every change of the adapter of PCSCREEN as it is
//                              seen, "change COUNTER NANOSECONDS"; the file is mapped as it is,
//                              so that an adapter of an older layout can be watched too
#include "pc/bios/keyboard.h"
#include "pc/bios/video.h"
#include "pc/hardware/adapter.h"
#include "pc/host/futex.h"
#include "pc/monitor/observers.h"
#include "pc/monitor/png.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

long long now_ns() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void write_text(const char* text) {
    for (const char* p = text; *p; ++p) pc::video::teletype(static_cast<std::uint8_t>(*p), 15);
}

int keys() {
    pc::adapter();
    pc::set_title("window_probe");
    std::printf("%s\n", pc::adapter_path().c_str());
    std::fflush(stdout);
    pc::keyboard::Key key{};
    while (pc::keyboard::read_key(key)) {
        std::printf("%02X %02X\n", key.ascii, key.scan);
        std::fflush(stdout);
    }
    std::printf("end\n");
    return 0;
}

int keep(const char* text) {
    pc::adapter();
    pc::set_title("window_probe");
    pc::video::set_mode(pc::mode_vga_640x480);
    write_text(text);
    pc::keep_screen_after_exit();
    std::printf("%s\n", pc::adapter_path().c_str());
    return 0;
}

int changes(int n, int interval_ms, int row) {
    pc::AdapterFile& a = pc::adapter();
    for (int i = 0; i < n; ++i) {
        usleep(static_cast<useconds_t>(interval_ms) * 1000);
        pc::video::set_cursor(row, i % 80);
        long long t = now_ns();
        pc::video::write_char(static_cast<std::uint8_t>('A' + i % 26), 15);
        std::uint32_t counter = a.changes.load();
        std::printf("change %u %lld\n", counter, t);
    }
    return 0;
}

// The counter and its sleepers' count sit where they have always been (right after the
// cursor), whatever layout version the file has: only those two words are touched.
int watch(int seconds) {
    const char* path = std::getenv("PCSCREEN");
    int fd = path ? open(path, O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0) {
        std::perror("window_probe watch: PCSCREEN");
        return 1;
    }
    void* map = mmap(nullptr, sizeof(pc::AdapterFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED || std::memcmp(map, pc::adapter_magic, sizeof pc::adapter_magic) != 0) {
        std::fprintf(stderr, "window_probe watch: %s is not an adapter\n", path);
        return 1;
    }
    auto& a = *static_cast<pc::AdapterFile*>(map);
    const long long end = now_ns() + seconds * 1000000000LL;
    std::uint32_t seen = a.changes.load();
    while (now_ns() < end) {
        a.change_waiters.fetch_add(1);
        if (a.changes.load() == seen)
            pc::futex_wait(reinterpret_cast<std::uint32_t*>(&a.changes), seen, 100);
        a.change_waiters.fetch_sub(1);
        std::uint32_t now = a.changes.load();
        if (now != seen) std::printf("change %u %lld\n", now, now_ns());
        seen = now;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    pc::monitor::install_observers(pc::render::write_screen_png);
    if (argc == 2 && std::strcmp(argv[1], "keys") == 0) return keys();
    if (argc == 3 && std::strcmp(argv[1], "keep") == 0) return keep(argv[2]);
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "changes") == 0)
        return changes(std::atoi(argv[2]), std::atoi(argv[3]), argc == 5 ? std::atoi(argv[4]) : 0);
    if (argc == 3 && std::strcmp(argv[1], "watch") == 0) return watch(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: window_probe keys | keep TEXT | changes N MS [ROW] | watch S\n");
    return 2;
}
