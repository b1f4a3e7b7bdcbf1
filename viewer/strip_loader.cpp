#include "viewer/strip_loader.h"

#include "viewer/far_pointer.h"
#include "viewer/tiff_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One run of loading. Rows are read straight into the buffer at their absolute file
// positions, so that a row that is not kept costs no read at all, and rows that follow each
// other both in the file and in the buffer are read with one call.
struct Loader {
    ViewerState& v;
    std::FILE* file;
    int descriptor;          // -1 for a stream without one: then the stream itself is read
    std::uint64_t file_size; // UINT64_MAX when it is not a regular file
    std::uint16_t row_bytes; // bytes read of each row: those the screen shows
    // Where the stream would stand had every row been read through it; it is left there.
    std::uint64_t position = 0;
    // Row parts waiting to be read as one: run_length bytes from run_at to run_to.
    std::uint64_t run_at = 0;
    std::uint8_t* run_to = nullptr;
    std::size_t run_length = 0;
    // The last row dropped, while no later row has been written into its slot: a dropped row
    // is read into the slot that the next kept row overwrites, so when loading ends before
    // that row, the slot keeps the dropped one.
    bool pending = false;
    std::uint64_t pending_at = 0;
    std::uint8_t* pending_to = nullptr;
};

std::size_t read_at(Loader& l, std::uint64_t at, std::uint8_t* to, std::size_t n) {
    std::size_t got = 0;
    if (l.descriptor >= 0) {
        while (got < n) {
            const ssize_t r = pread(l.descriptor, to + got, n - got, static_cast<off_t>(at + got));
            if (r > 0)
                got += static_cast<std::size_t>(r);
            else if (r < 0 && errno == EINTR)
                continue;
            else
                break; // the end of the file, or a failed read: the rest reads as nothing
        }
    } else if (std::fseek(l.file, static_cast<long>(at), SEEK_SET) == 0) {
        got = std::fread(to, 1, n, l.file);
    }
    l.v.bytes_read += got;
    return got;
}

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

TableEntry table_entry(Loader& l, const StripTable& table, TableWindow& window, std::uint32_t i) {
    const TiffInfo& t = l.v.tiff;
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
    e.settled = at >= l.file_size;
    if (window.length == 0 || at < window.start || at + size > window.start + window.length) {
        window.start = at;
        window.length = sizeof window.bytes;
        const std::size_t got = read_at(l, at, window.bytes, sizeof window.bytes);
        std::memset(window.bytes + got, 0xFF, sizeof window.bytes - got);
        l.position = at + got;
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

// Reads the waiting row parts: what the file does not hold, past its end, reads as 0, and
// then the whole is inverted where white is stored as zero.
void flush_rows(Loader& l) {
    if (l.run_length == 0) return;
    const std::size_t got = read_at(l, l.run_at, l.run_to, l.run_length);
    std::memset(l.run_to + got, 0, l.run_length - got);
    if (l.v.tiff.photometric == 1) invert(l.run_to, l.run_length);
    l.run_length = 0;
}

// The shown part of the row at file position `at` into the slot at `to`.
void read_row_at(Loader& l, std::uint64_t at, std::uint8_t* to) {
    if (l.run_length != 0 && at == l.run_at + l.run_length && to == l.run_to + l.run_length) {
        l.run_length += l.row_bytes;
        return;
    }
    flush_rows(l);
    l.run_at = at;
    l.run_to = to;
    l.run_length = l.row_bytes;
}

// The stream moves on by what a read of one whole row from where it stands would deliver.
void pass_row(Loader& l) {
    const std::uint64_t n = l.v.tiff.bytes_per_row;
    if (l.position < l.file_size) l.position += std::min(n, l.file_size - l.position);
}

// A row the buffer has room for, about to be read: refused, with its slot cleared and the
// message, when the rows are compressed.
bool refused(Loader& l, std::uint8_t* slot) {
    const TiffInfo& t = l.v.tiff;
    if (t.compression == 1) return false;
    std::memset(slot, 0, t.bytes_per_row);
    std::fprintf(l.v.out, "\nUndefined compression method %d\n", t.compression);
    (void)std::fseek(l.file, static_cast<long>(l.position), SEEK_SET);
    return true;
}

std::int16_t finish(Loader& l) {
    if (l.pending) read_row_at(l, l.pending_at, l.pending_to);
    flush_rows(l);
    (void)std::fseek(l.file, static_cast<long>(l.position), SEEK_SET);
    return 0;
}

std::int16_t load_one_strip(Loader& l) {
    const TiffInfo& t = l.v.tiff;
    l.position = t.strip_offsets;
    FarPointer write;
    for (std::uint32_t r = 0; r < t.image_length; ++r) {
        std::uint8_t* row = far_address(l.v.picture_buffer, write, t.bytes_per_row);
        if (row == nullptr) break; // a buffer smaller than the picture
        if (refused(l, row)) return -1;
        if (r >= l.v.shown.rows) break; // no further row shows
        read_row_at(l, t.strip_offsets + static_cast<std::uint64_t>(r) * t.bytes_per_row, row);
        pass_row(l);
        write = advance_far_pointer(write, t.bytes_per_row);
    }
    return finish(l);
}

// How the rows of a table of strips are fitted to the display class.
enum class Fit { keep_all, every_step, thin };

std::int16_t load_strip_table(Loader& l) {
    const TiffInfo& t = l.v.tiff;
    if (t.bytes_per_row == 0) return 0; // no row has any bytes
    const std::uint16_t threshold = fitting_threshold(l.v.display_class);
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
    TableWindow counts_window, offsets_window;
    FarPointer write;
    std::uint32_t stored = 0;    // rows kept so far
    std::uint64_t rows_read = 0; // rows of the whole picture passed so far, for thinning
    // Zero strips load nothing and give 0.
    for (std::uint32_t i = 0; i < t.strip_count; ++i) {
        const TableEntry count = table_entry(l, t.byte_count_table, counts_window, i);
        const std::int32_t rows = static_cast<std::int32_t>(count.value) / t.bytes_per_row;
        if (rows <= 0) {
            // When every later byte count reads the same, no later strip has a row either.
            if (count.settled) break;
            continue;
        }
        const TableEntry position = table_entry(l, t.offset_table, offsets_window, i);
        l.position = position.value;
        std::uint16_t k = 1;
        for (std::int32_t r = 0; r < rows; ++r) {
            // Rows that add up to more than the picture stop at the end of the buffer, and
            // thinning keeps no row beyond image_length: then nothing more is read.
            std::uint8_t* row = far_address(l.v.picture_buffer, write, t.bytes_per_row);
            if (row == nullptr || (fit == Fit::thin && rows_read >= length)) return finish(l);
            if (refused(l, row)) return -1;
            if (stored >= l.v.shown.rows) return finish(l); // no further row shows
            bool keep = true;
            if (fit == Fit::every_step) {
                keep = k != step;
                k = keep ? static_cast<std::uint16_t>(k + 1) : 1;
            } else if (fit == Fit::thin) {
                keep = rows_read == 0 ||
                       rows_read * threshold / length != (rows_read - 1) * threshold / length;
            }
            ++rows_read;
            const std::uint64_t at =
                position.value + static_cast<std::uint64_t>(r) * t.bytes_per_row;
            l.pending = !keep;
            if (keep) {
                read_row_at(l, at, row);
                write = advance_far_pointer(write, t.bytes_per_row);
                ++stored;
            } else {
                l.pending_at = at;
                l.pending_to = row;
            }
            pass_row(l);
        }
    }
    return finish(l);
}

} // namespace

std::uint16_t fitting_threshold(std::uint16_t display_class) {
    switch (display_class) {
    case class_cga: return 220;
    case class_hercules: return 368;
    default: return 500;
    }
}

std::int16_t load_picture(ViewerState& v, std::FILE* file) {
    Loader l{v, file, fileno(file), size_of(file), std::min(v.tiff.bytes_per_row, v.shown.bytes)};
    if (v.tiff.strip_count == 1) return load_one_strip(l);
    return load_strip_table(l);
}
