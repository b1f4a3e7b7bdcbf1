// A program for the keyboard tests: reads keys with the BIOS service and writes each one
// (four hex digits, scan code first, and a blank) to descriptor 3, then "end" at the end of
// input, so a test sees what a program on a terminal or a window gets.
#include "pc/bios/keyboard.h"

#include <cstdio>
#include <unistd.h>

int main() {
    pc::keyboard::Key key;
    char buf[16];
    while (pc::keyboard::read_key(key)) {
        int n = std::snprintf(buf, sizeof buf, "%02X%02X ", key.scan, key.ascii);
        (void)!write(3, buf, static_cast<std::size_t>(n));
    }
    (void)!write(3, "end", 3);
    return 0;
}
