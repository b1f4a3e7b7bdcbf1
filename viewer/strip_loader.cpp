#include "viewer/strip_loader.h"

#include "viewer/far_pointer.h"
#include "viewer/tiff_directory.h"

#include <cstring>
#include <sys/stat.h>

namespace {

// A window onto one strip table, so that walking a table costs one read per block rather
// than two seeks per strip. It gives the bytes read_u32 would: past the end of the file 0xFF.
struct TableWindow {
    std::uint64_t start = 0;
    std::uint32_t length = 0; // 0: nothing held yet
    std::uint8_t bytes[4096];
};

struct TableEntry {
    std::uint32_t value = 0;
    bool settled = false; // every later entry of the table reads the same
};

TableEntry table_entry(const TiffInfo& t, const StripTable& table, TableWindow& window,
                       std::uint32_t i, std::FILE* file, std::uint64_t file_size) {
    const unsigned size = table.type == type_short ? 2 : 4;
    TableEntry e;
    if (table.in_field) {
        // Up to two SHORTs, or one entry of another type but LONG, stand in the entry's
        // value field; the one entry is the value as the directory read it. A strip beyond
        // the entries the table gives holds no bytes.
        if (i >= table.count) {
            e.settled = true;
            return e;
        }
        e.value = size == 2 ? decode_u16(table.field + size * i, t.byte_order) : table.position;
        return e;
    }
    const std::uint64_t at = table.position + static_cast<std::uint64_t>(size) * i;
    e.settled = at >= file_size;
    if (window.length == 0 || at < window.start || at + size > window.start + window.length) {
        window.start = at;
        window.length = sizeof window.bytes;
        std::size_t got = 0;
        if (std::fseek(file, static_cast<long>(at), SEEK_SET) == 0)
            got = std::fread(window.bytes, 1, sizeof window.bytes, file);
        std::memset(window.bytes + got, 0xFF, sizeof window.bytes - got);
    }
    const std::uint8_t* b = window.bytes + (at - window.start);
    e.value = size == 2 ? decode_u16(b, t.byte_order) : decode_u32(b, t.byte_order);
    return e;
}

std::uint64_t size_of(std::FILE* file) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return UINT64_MAX;
    return static_cast<std::uint64_t>(st.st_size);
}

// Every byte complemented, eight at a time.
void invert(std::uint8_t* bytes, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word = ~word;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
}

// Seeks to an absolute position; a stream already there is left alone, so that reading on
// through strips that follow each other costs no call into the system. A failed seek is not
// noticed, as with every seek of the loader.
void seek_to(std::FILE* file, std::uint64_t position) {
    if (static_cast<std::uint64_t>(std::ftell(file)) == position) return;
    (void)std::fseek(file, static_cast<long>(position), SEEK_SET);
}

std::int16_t load_one_strip(ViewerState& v, std::FILE* file) {
    const TiffInfo& t = v.tiff;
    seek_to(file, t.strip_offsets);
    FarPointer write;
    for (std::uint32_t r = 0; r < t.image_length; ++r) {
        std::uint8_t* row = far_address(v.picture_buffer, write, t.bytes_per_row);
        if (row == nullptr) break; // a buffer smaller than the picture
        if (read_row(v, row, file) == -1) return -1;
        write = advance_far_pointer(write, t.bytes_per_row);
    }
    return 0;
}

// How the rows of a table of strips are fitted to the display class.
enum class Fit { keep_all, every_step, thin };

std::int16_t load_strip_table(ViewerState& v, std::FILE* file) {
    const TiffInfo& t = v.tiff;
    if (t.bytes_per_row == 0) return 0; // no row has any bytes
    const std::uint16_t threshold = fitting_threshold(v.display_class);
    const std::uint32_t length = t.image_length;
    Fit fit = Fit::keep_all;
    std::uint16_t step = 0;
    if (length > threshold) {
        step = static_cast<std::uint16_t>(length / (length - threshold));
        // Taller than twice the threshold, the step would drop every row: such pictures
        // are thinned evenly instead, keeping row i of the whole picture when the integer
        // part of i x threshold / image_length moves on. That keeps `threshold` rows spread
        // over the picture, as many as the smaller ones keep.
        fit = step == 1 ? Fit::thin : Fit::every_step;
    }
    const std::uint64_t file_size = size_of(file);
    TableWindow counts_window, offsets_window;
    FarPointer write;
    std::uint64_t rows_read = 0; // rows of the whole picture read so far, for thinning
    // Zero strips load nothing and give 0.
    for (std::uint32_t i = 0; i < t.strip_count; ++i) {
        const TableEntry count =
            table_entry(t, t.byte_count_table, counts_window, i, file, file_size);
        const std::int32_t rows = static_cast<std::int32_t>(count.value) / t.bytes_per_row;
        if (rows <= 0) {
            // When every later byte count reads the same, no later strip has a row either.
            if (count.settled) break;
            continue;
        }
        const TableEntry position =
            table_entry(t, t.offset_table, offsets_window, i, file, file_size);
        seek_to(file, position.value);
        std::uint16_t k = 1;
        for (std::int32_t r = 0; r < rows; ++r) {
            // Rows that add up to more than the picture stop at the end of the buffer, and
            // thinning keeps no row beyond image_length: then nothing more is read.
            std::uint8_t* row = far_address(v.picture_buffer, write, t.bytes_per_row);
            if (row == nullptr || (fit == Fit::thin && rows_read >= length)) return 0;
            if (read_row(v, row, file) == -1) return -1;
            bool keep = true;
            if (fit == Fit::every_step) {
                keep = k != step;
                k = keep ? static_cast<std::uint16_t>(k + 1) : 1;
            } else if (fit == Fit::thin) {
                keep = rows_read == 0 ||
                       rows_read * threshold / length != (rows_read - 1) * threshold / length;
            }
            ++rows_read;
            if (keep) write = advance_far_pointer(write, t.bytes_per_row);
        }
    }
    return 0;
}

} // namespace

std::uint16_t fitting_threshold(std::uint16_t display_class) {
    switch (display_class) {
    case class_cga: return 220;
    case class_hercules: return 368;
    default: return 500;
    }
}

std::int16_t read_row(ViewerState& v, std::uint8_t* destination, std::FILE* file) {
    const TiffInfo& t = v.tiff;
    const std::size_t n = t.bytes_per_row;
    if (t.compression != 1) {
        std::memset(destination, 0, n);
        std::fprintf(v.out, "\nUndefined compression method %d\n", t.compression);
        return -1;
    }
    // The row is cleared and then read: what the read does not deliver, at the end of the
    // file, stays 0. Clearing only that rest leaves the same bytes at half the cost.
    const std::size_t got = std::fread(destination, 1, n, file);
    std::memset(destination + got, 0, n - got);
    if (t.photometric == 1) invert(destination, n);
    return 0;
}

std::int16_t load_picture(ViewerState& v, std::FILE* file) {
    if (v.tiff.strip_count == 1) return load_one_strip(v, file);
    return load_strip_table(v, file);
}
