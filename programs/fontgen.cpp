// Build-time generator of the BIOS glyphs: for each CP437 byte it looks up the Unicode
// character the PC draws in Debian's PSF console fonts (their Unicode tables) and writes the
// 8 x 8, 8 x 14 and 8 x 16 glyph rows as a C++ source file.
//   fontgen FONT_DIR OUTPUT.cpp
#include "pc/hardware/cp437.h"
#include "pc/host/little_endian.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

struct Psf {
    int height = 0;
    int width = 0;
    int bytes_per_glyph = 0;
    std::vector<std::uint8_t> glyphs;
    std::map<char32_t, int> by_unicode;
};

bool read_gz(const std::string& path, std::vector<std::uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    std::uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    gzclose(f);
    return true;
}

using pc::little_endian::get32;

// Decodes one UTF-8 sequence from the PSF2 table; gives 0 on a malformed byte.
char32_t utf8(const std::vector<std::uint8_t>& d, std::size_t& i) {
    std::string_view text(reinterpret_cast<const char*>(d.data()), d.size());
    char32_t cp = 0;
    return pc::cp437::next_utf8(text, i, cp) ? cp : 0;
}

bool load(const std::string& path, Psf& font) {
    std::vector<std::uint8_t> d;
    if (!read_gz(path, d) || d.size() < 4) return false;
    std::size_t glyph_count, table;
    if (d[0] == 0x36 && d[1] == 0x04) {
        font.width = 8;
        font.height = d[3];
        font.bytes_per_glyph = d[3];
        glyph_count = (d[2] & 1) ? 512 : 256;
        table = 4 + glyph_count * font.bytes_per_glyph;
        if (table > d.size()) return false;
        font.glyphs.assign(d.begin() + 4, d.begin() + static_cast<long>(table));
        if (d[2] & 2) {
            std::size_t i = table;
            for (std::size_t g = 0; g < glyph_count && i + 1 < d.size(); ++g) {
                while (i + 1 < d.size()) {
                    unsigned v = d[i] | d[i + 1] << 8;
                    i += 2;
                    if (v == 0xFFFF) break;
                    if (v == 0xFFFE) { // sequences follow: skip them
                        while (i + 1 < d.size() && (d[i] | d[i + 1] << 8) != 0xFFFF) i += 2;
                        continue;
                    }
                    font.by_unicode.emplace(v, static_cast<int>(g));
                }
            }
        }
        return true;
    }
    if (d.size() >= 32 && get32(&d[0]) == 0x864AB572u) {
        std::uint32_t header = get32(&d[8]), flags = get32(&d[12]);
        glyph_count = get32(&d[16]);
        font.bytes_per_glyph = static_cast<int>(get32(&d[20]));
        font.height = static_cast<int>(get32(&d[24]));
        font.width = static_cast<int>(get32(&d[28]));
        table = header + glyph_count * font.bytes_per_glyph;
        if (font.width != 8 || table > d.size()) return false;
        font.glyphs.assign(d.begin() + header, d.begin() + static_cast<long>(table));
        if (flags & 1) {
            std::size_t i = table;
            for (std::size_t g = 0; g < glyph_count && i < d.size(); ++g) {
                while (i < d.size()) {
                    if (d[i] == 0xFF) {
                        ++i;
                        break;
                    }
                    if (d[i] == 0xFE) {
                        while (i < d.size() && d[i] != 0xFF) ++i;
                        continue;
                    }
                    font.by_unicode.emplace(utf8(d, i), static_cast<int>(g));
                }
            }
        }
        return true;
    }
    return false;
}

// Characters some fonts lack, and a close one to draw instead.
char32_t substitute(char32_t cp) {
    switch (cp) {
    case U'\u2302': return U'\u25B3'; // house
    case U'\u20A7': return U'P';      // peseta
    case U'\u2310': return U'\u00AC'; // reversed not
    case U'\u2219': return U'\u00B7'; // bullet operator
    case U'\u207F': return U'n';
    default: return 0;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen FONT_DIR OUTPUT.cpp\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int heights[3] = {8, 14, 16};
    // Fonts in order of preference for each height.
    // The "Full" sets carry the real double-line box characters; the others only draw them
    // with single lines, so they come second.
    const char* families[] = {"FullCyrSlav-VGA",
                              "FullGreek-VGA",
                              "Uni2-VGA",
                              "Uni1-VGA",
                              "Lat15-VGA",
                              "Uni3-TerminusBoldVGA",
                              "FullCyrAsia-TerminusBoldVGA",
                              "Ethiopian-Fixed"};
    // found[h][ch]: the glyph rows, empty while no font has the character.
    std::map<int, std::vector<std::vector<std::uint8_t>>> found;
    for (int h : heights) {
        std::vector<Psf> fonts;
        for (const char* fam : families) {
            Psf f;
            if (load(dir + "/" + fam + std::to_string(h) + ".psf.gz", f) && f.height == h)
                fonts.push_back(std::move(f));
        }
        if (fonts.empty()) {
            std::fprintf(stderr,
                         "fontgen: no %d-line console font in %s "
                         "(install console-setup-linux)\n",
                         h, dir.c_str());
            return 1;
        }
        auto& table = found[h];
        table.resize(256);
        for (int ch = 0; ch < 256; ++ch) {
            if (ch == 0 || ch == 0x20 || ch == 0xFF) { // empty cells
                table[ch].assign(h, 0);
                continue;
            }
            char32_t cp = pc::cp437::to_unicode(static_cast<std::uint8_t>(ch));
            for (char32_t want : {cp, substitute(cp)}) {
                if (!table[ch].empty() || !want) break;
                for (const Psf& f : fonts) {
                    auto it = f.by_unicode.find(want);
                    if (it == f.by_unicode.end()) continue;
                    const std::uint8_t* g = &f.glyphs[it->second * f.bytes_per_glyph];
                    table[ch].assign(g, g + h);
                    break;
                }
            }
        }
    }
    // A character no font of one height has is drawn from another height, rows resampled.
    int missing = 0;
    for (int h : heights)
        for (int ch = 0; ch < 256; ++ch) {
            if (!found[h][ch].empty()) continue;
            for (int other : {16, 14, 8}) {
                const auto& src = found[other][ch];
                if (src.empty()) continue;
                for (int r = 0; r < h; ++r) found[h][ch].push_back(src[r * other / h]);
                break;
            }
            if (found[h][ch].empty()) {
                std::fprintf(stderr, "fontgen: no glyph for byte %d\n", ch);
                found[h][ch].assign(h, 0);
                ++missing;
            }
        }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out,
                 "// Generated by fontgen from %s; do not edit.\n#include <cstdint>\n"
                 "namespace pc::font {\n",
                 dir.c_str());
    for (int h : heights) {
        std::fprintf(out, "extern const std::uint8_t glyphs_%d[256 * %d];\n", h, h);
        std::fprintf(out, "const std::uint8_t glyphs_%d[256 * %d] = {\n", h, h);
        for (int ch = 0; ch < 256; ++ch) {
            for (std::uint8_t b : found[h][ch]) std::fprintf(out, "%u,", b);
            std::fprintf(out, "\n");
        }
        std::fprintf(out, "};\n");
    }
    std::fprintf(out, "} // namespace pc::font\n");
    std::fclose(out);
    return missing > 0 ? 1 : 0;
}
