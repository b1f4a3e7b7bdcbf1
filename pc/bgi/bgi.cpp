/*
 * Starts graphics the way BGI does: it picks a driver number for the adapter's card, checks that
 * driver's file on disk and switches the display into the matching mode. initgraph runs these
 * steps in that order and touches the display only after the file has passed. Its outcome stays in
 * last_result until graphresult fetches it, and grapherrormsg turns the code into text. The driver
 * files hold no code to run: driver_file_bytes defines their whole content, both for writing them
 * and for checking them.
 */
#include "pc/bgi/bgi.h"

#include "pc/bios/video.h"
#include "pc/hardware/adapter.h"
#include "pc/hardware/modes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::bgi {
namespace {

// Written by initgraph on success and failure alike; graphresult reads it and sets it back to 0.
int last_result = 0;
std::string message; // grapherrormsg's text, kept until the next call

constexpr const char* signature = "VELDRANIK PC GRAPHICS DRIVER\r\n";

struct Detection {
    int driver, mode;
};

// Gives the driver and the mode to start with; a VGA gets driver 9, mode 2, which hardware_mode
// maps to 640x480. The return after the switch catches a stored card number outside the
// enumeration.
Detection detect_card(Card card) {
    switch (card) {
    case Card::vga: return {9, 2};
    case Card::mcga: return {2, 5};
    case Card::ega: return {3, 1};
    case Card::ega64: return {4, 1};
    case Card::egamono: return {5, 3};
    case Card::cga: return {1, 4};
    case Card::herc: return {7, 0};
    case Card::ibm8514: return {6, 1};
    case Card::att400: return {8, 5};
    case Card::pc3270: return {10, 0};
    case Card::none: return {-2, 0};
    }
    return {-2, 0};
}

// Whether a driver can drive the card (the CGA and MCGA modes live on in the later cards).
bool driver_fits(int driver, Card card) {
    switch (driver) {
    case 1:
        return card == Card::cga || card == Card::ega || card == Card::ega64 ||
               card == Card::mcga || card == Card::vga || card == Card::att400 ||
               card == Card::pc3270 || card == Card::ibm8514;
    case 2: return card == Card::mcga || card == Card::vga || card == Card::ibm8514;
    case 3: return card == Card::ega || card == Card::vga || card == Card::ibm8514;
    case 4: return card == Card::ega || card == Card::ega64;
    case 5: return card == Card::egamono;
    case 6: return card == Card::ibm8514;
    case 7: return card == Card::herc;
    case 8: return card == Card::att400;
    case 9: return card == Card::vga || card == Card::ibm8514;
    case 10: return card == Card::pc3270;
    default: return false;
    }
}

// The BIOS mode of a driver's mode, for the modes this PC shows; 0 for the others.
std::uint8_t hardware_mode(int driver, int mode) {
    if (driver == 1 && mode == 4) return mode_cga_640x200;
    if (driver == 2 && mode == 5) return mode_vga_640x480;
    if (driver == 9 && mode == 2) return mode_vga_640x480_16;
    // Mode 1 is 640x350 on the EGA drivers and on the VGA driver alike, so one BIOS mode serves
    // all three.
    if ((driver == 3 || driver == 4 || driver == 9) && mode == 1) return mode_ega_640x350;
    return 0;
}

// Without an exact match, the last name in directory order that differs only in case is taken. A
// directory that cannot be opened gives the same empty result as a missing file.
std::optional<std::string> find_case_insensitive(const std::string& dir, const char* name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) != 0) continue;
        found = dir + "/" + e->d_name;
        if (std::strcmp(e->d_name, name) == 0) break; // exact case wins
    }
    closedir(d);
    return found;
}

// The bytes of a driver file; empty for anything but a small regular file (a FIFO must not
// block the start-up, a directory is no driver).
std::string read_driver_file(const std::string& path) {
    constexpr std::size_t most = 4096;
    // O_NONBLOCK lets the open of a FIFO return at once even when nobody writes to it; the
    // regular-file test below then rejects it.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string bytes;
    // Asks the open descriptor, not the path, so the file tested is the very one that is read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= most) {
        bytes.resize(most);
        ssize_t n = read(fd, bytes.data(), most);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    close(fd);
    return bytes;
}

// Compares every byte with the expected file. file_name is the name from driver_file_name, not the
// spelling on disk, so "egavga.bgi" can pass, while a HERC.BGI renamed to EGAVGA.BGI fails on its
// NAME line.
bool driver_file_valid(const std::string& bytes, const std::string& file_name) {
    return bytes == driver_file_bytes(file_name);
}

int fail(int code) {
    last_result = code;
    return code;
}

} // namespace

void detectgraph(int* driver, int* mode) {
    Detection d = detect_card(static_cast<Card>(adapter().card.load()));
    *driver = d.driver;
    *mode = d.mode;
}

const char* driver_file_name(int driver) {
    switch (driver) {
    case 1:
    case 2: return "CGA.BGI";
    case 3:
    case 4:
    case 5:
    case 9: return "EGAVGA.BGI";
    case 6: return "IBM8514.BGI";
    case 7: return "HERC.BGI";
    case 8: return "ATT.BGI";
    case 10: return "PC3270.BGI";
    default: return nullptr;
    }
}

void initgraph(int* driver, int* mode, const char* path) {
    Card card = static_cast<Card>(adapter().card.load());
    // Driver 0 asks for detection, which overwrites the caller's mode as well.
    if (*driver == 0) detectgraph(driver, mode);
    if (*driver < 0 || !driver_fits(*driver, card)) {
        fail(-2);
        return;
    }
    // Cannot be null here: driver_fits accepts only numbers from 1 to 10, and each of those has a
    // file name.
    const char* file_name = driver_file_name(*driver);
    std::string dir = path && *path ? path : ".";
    std::optional<std::string> file = find_case_insensitive(dir, file_name);
    if (!file) {
        message = std::string("Device driver file not found (") + file_name + ")";
        fail(-3);
        return;
    }
    if (!driver_file_valid(read_driver_file(*file), file_name)) {
        message = std::string("Invalid device driver file (") + file_name + ")";
        fail(-4);
        return;
    }
    AdapterFile& a = adapter();
    // Handled apart from hardware_mode, which has no entry for driver 7 and would lead to the
    // general error.
    if (*driver == 7 && *mode == 0) {
        // The BIOS keeps its text mode; the card shows its graphics pages.
        video::set_mode(mode_text_mono);
        // B000h is a segment, so times 16 it is address B0000h; less the base it becomes an offset
        // into the adapter's memory. The 8000h bytes cleared are 32 KB.
        std::memset(a.memory + (0xB000 * 16u - video_memory_base), 0, 0x8000);
        std::memset(a.text_layer, ' ', sizeof a.text_layer);
        a.hercules_graphics = 1;
        note_change();
        last_result = 0;
        return;
    }
    std::uint8_t hw = hardware_mode(*driver, *mode);
    // The test for 0 must come first: 0 is also a valid BIOS mode number, a text mode, and must
    // not reach set_mode.
    if (hw == 0 || !video::set_mode(hw)) {
        // A mode this PC does not show (the 320-pixel, 8514, AT&T and 3270 modes): BGI's
        // general error, with the display untouched.
        fail(-11);
        return;
    }
    last_result = 0;
}

// Reading clears the result, so a second call returns 0 until another initgraph fails. Keep the
// value if it is needed twice.
int graphresult() {
    int r = last_result;
    last_result = 0;
    return r;
}

const char* grapherrormsg(int code) {
    switch (code) {
    case 0: return "No error";
    case -1: return "(BGI) graphics not installed";
    case -2: return "Graphics hardware not detected";
    case -3:
    // This pointer leads into the shared message, which the next missing or invalid driver file
    // overwrites; the other texts are literals and stay valid.
    case -4: return message.c_str();
    case -5: return "Not enough memory to load driver";
    case -6: return "Out of memory in scan fill";
    case -7: return "Out of memory in flood fill";
    case -8: return "Font file not found";
    case -9: return "Not enough memory to load font";
    case -10: return "Invalid graphics mode for selected driver";
    case -11: return "Graphics error";
    case -12: return "Graphics I/O error";
    case -13: return "Invalid font file";
    case -14: return "Invalid font number";
    case -18: return "Invalid version number";
    default: return "Graphics error";
    }
}

namespace {

// The CRC-32 of zip and PNG (reflected polynomial EDB88320h), bit by bit: driver files are a
// few dozen bytes, and the BGI layer needs no compression library for them.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only for a 1 bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

// Signature, name line, version line, a 1Ah byte, then the CRC of all that precedes it.
// "EGAVGA.BGI" gives the name EGAVGA; a name without a dot is used whole. Any change here makes
// driver files already written invalid.
std::string driver_file_bytes(const std::string& file_name) {
    std::string name = file_name.substr(0, file_name.find('.'));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string bytes = signature;
    bytes += "NAME " + name + "\r\nVERSION 1\r\n\x1A";
    std::uint32_t crc = crc32(bytes);
    // Low byte first: a CRC of 12345678h is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return bytes;
}

bool write_driver_files(const std::string& dir, std::string& error) {
    // These three serve every driver for which initgraph can set a mode: 1 and 2 use CGA.BGI, 3, 4
    // and 9 use EGAVGA.BGI, and 7 uses HERC.BGI. A failure stops the loop and leaves the files
    // written before it in place.
    for (const char* name : {"CGA.BGI", "EGAVGA.BGI", "HERC.BGI"}) {
        std::string path = dir + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << driver_file_bytes(name);
        if (!out.good()) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

} // namespace pc::bgi
