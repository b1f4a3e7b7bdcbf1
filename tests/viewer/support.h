// Helpers of the viewer's unit tests: files from bytes, captured messages, and the driver's
// steps between the directory and the loader.
#pragma once

#include "tests/viewer/tiff_writer.h"
#include "viewer/strip_loader.h"
#include "viewer/tiff_directory.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vtest {

// An unnamed temporary file holding `bytes`, positioned at its start.
inline std::FILE* file_of(const tiffw::Bytes& bytes) {
    std::FILE* f = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

// Messages written to v.out, collected in memory.
struct Capture {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&data, &size);
    ~Capture() {
        std::fclose(stream);
        std::free(data);
    }
    std::string text() {
        std::fflush(stream);
        return std::string(data, size);
    }
};

struct Loaded {
    DirectoryOutcome outcome = DirectoryOutcome::not_tiff;
    std::int16_t result = 0;
    std::string messages;
    TiffInfo tiff;
    std::vector<std::uint8_t> buffer; // picture_size bytes as the loader left them
    long position_after = 0;          // where the file stood after loading
    bool guard_intact = true;         // nothing was written behind the buffer
    std::uint64_t bytes_read = 0;     // bytes of the file the loader read
};

inline constexpr std::size_t guard_bytes = 64;

// Reads the directory, flips photometric, sizes and allocates the buffer, loads the rows
// (of them, only the part `shown`).
inline Loaded load(const tiffw::Bytes& bytes, std::uint16_t display_class = class_other,
                   ShownPart shown = {}) {
    Loaded l;
    Capture cap;
    ViewerState v;
    v.out = cap.stream;
    v.display_class = display_class;
    v.shown = shown;
    std::FILE* f = file_of(bytes);
    l.outcome = read_picture_directory(v, f);
    if (l.outcome == DirectoryOutcome::directory_read) {
        v.tiff.photometric ^= 1;
        v.tiff.picture_size =
            static_cast<std::uint32_t>(v.tiff.image_length) * v.tiff.bytes_per_row;
        // Rows never written keep 0xAA; the guard behind the block must stay 0x5A.
        l.buffer.assign(v.tiff.picture_size, 0xAA);
        l.buffer.resize(v.tiff.picture_size + guard_bytes, 0x5A);
        v.picture_buffer = {l.buffer.data(), v.tiff.picture_size};
        l.result = load_picture(v, f);
        l.position_after = std::ftell(f);
        l.bytes_read = v.bytes_read;
        for (std::size_t i = v.tiff.picture_size; i < l.buffer.size(); ++i)
            if (l.buffer[i] != 0x5A) l.guard_intact = false;
        l.buffer.resize(v.tiff.picture_size);
    }
    l.tiff = v.tiff;
    l.messages = cap.text();
    std::fclose(f);
    return l;
}

} // namespace vtest
