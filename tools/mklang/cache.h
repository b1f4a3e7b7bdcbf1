// The build cache: every picture, voice, map and phrasebook that mklang makes is kept under a
// key made of everything that decides its bytes (the text, the fonts, the voice, the versions
// of mklang's drawing and of the libraries), so that a rebuild makes only what changed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace mklang {

// A key: the SHA-256 of the parts, in hex. Parts are kept apart, so ("ab", "c") and
// ("a", "bc") give different keys.
std::string cache_key(std::initializer_list<std::string_view> parts);

struct Cache {
    std::string dir;
};

// Makes the directory when missing; false with the error.
bool open_cache(const std::string& dir, Cache& cache, std::string& error);

// The file of an entry: DIR/KEY.EXT.
std::string entry_path(const Cache& cache, const std::string& key, const std::string& ext);

bool has_entry(const Cache& cache, const std::string& key, const std::string& ext);

// Writes an entry whole or not at all (a temporary file renamed into place), so that a worker
// stopped halfway never leaves a cut file under a good key.
bool put_entry(const Cache& cache, const std::string& key, const std::string& ext,
               const std::string& bytes, std::string& error);

} // namespace mklang
