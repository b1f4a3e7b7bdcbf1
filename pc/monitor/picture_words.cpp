#include "pc/monitor/picture_words.h"

#include "pc/dos/dos.h"
#include "pc/hardware/modes.h"
#include "pc/monitor/journal.h"
#include "pc/monitor/render.h"
#include "pc/shell/command.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace pc::picture_words {
namespace {

// No picture of any mode is larger than this; a bigger file is no picture of ours.
constexpr std::size_t largest_picture = 4u << 20;

// Up to `limit` bytes of a file; false when it cannot be read or is longer.
bool read_bounded(const std::string& path, std::size_t limit, std::string& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= limit)
        bytes.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return n >= 0 && bytes.size() <= limit;
}

// Words files this process named in the journal already.
std::set<std::string> refused;

void refuse(const std::string& path, const std::string& reason) {
    if (refused.insert(path).second) journal::log("words-refused", path + ": " + reason);
}

bool ends_with_gtd(const std::string& word) {
    return word.size() > 4 && dos::upper_ascii(word.substr(word.size() - 4)) == ".GTD";
}

// The words of the picture named by `word` (a DOS path), checked against the picture itself.
bool words_of(const std::string& word, words::Words& w, words::Picture& picture) {
    std::optional<std::string> gtd = dos::resolve_existing(word);
    std::optional<std::string> wds = dos::resolve_existing(words::path_beside(word));
    if (!gtd || !wds) return false; // a picture of the user's own: no words
    std::string text, bytes, reason;
    if (!read_bounded(*wds, words::file_bound, text)) {
        refuse(*wds,
               "cannot be read, or larger than " + std::to_string(words::file_bound) + " bytes");
        return false;
    }
    if (!words::parse(text, w, picture, reason)) {
        refuse(*wds, reason);
        return false;
    }
    if (!read_bounded(*gtd, largest_picture, bytes)) return false;
    if (words::picture_digest(bytes) != picture.digest) {
        refuse(*wds, "made for another picture than " + *gtd);
        return false;
    }
    return true;
}

} // namespace

std::string joined(const words::Words& w) {
    return w.translation + "\n" + w.pronunciation + "\n" + w.english + "\n" + w.language;
}

bool split(std::string_view text, words::Words& out) {
    std::string_view parts[4];
    for (int i = 0; i < 4; ++i) {
        std::size_t end = i < 3 ? text.find('\n') : text.size();
        if (end == std::string_view::npos) return false;
        parts[i] = text.substr(0, end);
        text.remove_prefix(i < 3 ? end + 1 : end);
    }
    out.translation = parts[0];
    out.pronunciation = parts[1];
    out.english = parts[2];
    out.language = parts[3];
    std::string reason;
    return !out.translation.empty() && out.language.find('\n') == std::string::npos &&
           words::safe_text(out.translation, reason) &&
           words::safe_text(out.pronunciation, reason) && words::safe_text(out.english, reason) &&
           words::safe_text(out.language, reason);
}

std::uint64_t lines_fingerprint(const AdapterFile& a, std::uint32_t lines) {
    const ModeGeometry& g = shown_geometry(a);
    if (!g.graphics || lines == 0 || lines > static_cast<std::uint32_t>(g.height)) return 0;
    // Characters in the picture's rows: a message in place of the picture (the viewer could
    // not start graphics), or text over it.
    const int rows =
        std::min<int>(text_layer_rows, (static_cast<int>(lines) + g.cell_h - 1) / g.cell_h);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < std::min(g.cols, text_layer_cols); ++c)
            if (a.text_layer[r][c] != ' ' && a.text_layer[r][c] != 0) return 0;
    const std::size_t bytes =
        static_cast<std::size_t>(g.width * render::screen_index_bits(a) + 7) / 8;
    std::vector<std::uint8_t> row(bytes);
    std::uint64_t h = 0xCBF29CE484222325ull ^ g.mode, lit = 0;
    // Eight bytes a step, each step mixed down again: a picture's lines are tens of kilobytes,
    // hashed after every command that shows one and at every look of a presenter.
    auto mix = [&](std::uint64_t w) {
        lit |= w;
        h = (h ^ w) * 0x100000001B3ull;
        h ^= h >> 29;
    };
    for (std::uint32_t y = 0; y < lines; ++y) {
        render::screen_packed_row(a, static_cast<int>(y), row.data());
        std::size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, row.data() + i, 8);
            mix(w);
        }
        for (; i < bytes; ++i) mix(row[i]);
    }
    return lit != 0 && h != 0 ? h : 0;
}

void after_command(std::string_view line) {
    std::vector<std::string> words = command::split_words(line);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (!ends_with_gtd(words[i])) continue;
        // A command that names a picture replaces the words, with none when it has none.
        words::Words w;
        words::Picture picture;
        std::uint64_t fingerprint = 0;
        std::uint32_t lines = 0;
        if (words_of(words[i], w, picture)) {
            const ModeGeometry& g = shown_geometry(adapter());
            lines = static_cast<std::uint32_t>(std::min(picture.height, g.height));
            fingerprint = lines_fingerprint(adapter(), lines);
        }
        if (fingerprint == 0) {
            if (published_words(adapter()).text.empty()) return;
            publish_words("", 0, 0);
        } else if (!publish_words(joined(w), lines, fingerprint)) {
            publish_words("", 0, 0);
        }
        return;
    }
}

bool shown(const AdapterFile& a, words::Words& out) {
    PublishedWords p = published_words(a);
    if (p.text.empty() || p.fingerprint == 0 || lines_fingerprint(a, p.lines) != p.fingerprint)
        return false;
    return split(p.text, out);
}

std::uint32_t shown_lines(const AdapterFile& a) {
    words::Words w;
    return shown(a, w) ? published_words(a).lines : 0;
}

} // namespace pc::picture_words
