/*
 * Keeps made files in one flat directory, where a file's name is its key plus its extension and no
 * separate index exists. open_cache sets the directory that every entry path is built from, so it
 * comes first. has_entry and put_entry both go through entry_path and so agree on the place.
 */
#include "tools/mklang/cache.h"

#include "tools/mklang/tiff_writer.h"

#include <glib.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mklang {

std::string cache_key(std::initializer_list<std::string_view> parts) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    for (std::string_view part : parts) {
        // Each part is preceded by its length: no choice of texts makes two lists alike.
        std::string length = std::to_string(part.size()) + ":";
        // The parts ("ab", "c") are hashed as "2:ab1:c", but ("a", "bc") as "1:a2:bc".
        g_checksum_update(sum, reinterpret_cast<const guchar*>(length.data()),
                          static_cast<gssize>(length.size()));
        g_checksum_update(sum, reinterpret_cast<const guchar*>(part.data()),
                          static_cast<gssize>(part.size()));
    }
    // The checksum owns this string, so it is copied before the free.
    std::string key = g_checksum_get_string(sum);
    g_checksum_free(sum);
    return key;
}

bool open_cache(const std::string& dir, Cache& cache, std::string& error) {
    cache.dir = dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories also returns false when the directory was there already, so ec and the
    // path itself are tested instead.
    if (ec || !fs::is_directory(dir)) {
        error = "cannot make the cache " + dir + ": " + (ec ? ec.message() : "not a directory");
        return false;
    }
    return true;
}

std::string entry_path(const Cache& cache, const std::string& key, const std::string& ext) {
    return cache.dir + "/" + key + ext;
}

bool has_entry(const Cache& cache, const std::string& key, const std::string& ext) {
    return access(entry_path(cache, key, ext).c_str(), R_OK) == 0;
}

bool put_entry(const Cache& cache, const std::string& key, const std::string& ext,
               const std::string& bytes, std::string& error) {
    const std::string path = entry_path(cache, key, ext);
    // The process id keeps two processes making the same entry off each other's temporary file.
    const std::string temporary = path + ".part" + std::to_string(getpid());
    if (!write_file(temporary, bytes, error)) return false;
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace mklang
