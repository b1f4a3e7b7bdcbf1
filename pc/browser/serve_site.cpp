/*
 * Maps request paths to files of a static site and reads them from disk. A path goes through
 * site_request to a name, which read_site_file checks with site_name_ok before it touches the
 * disk; site_type picks the media type from the same name. The functions share no state, and the
 * root that find_site_dir picks is passed in by the caller.
 */
#include "pc/browser/serve_site.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pc::serve {

// "app/" gives "index.html", "app/docs/" gives "docs/index.html", and "apple" is not the site's.
// The name is not checked yet.
SiteRequest site_request(std::string_view path) {
    if (path == "app") return {SiteRequest::redirect, {}};
    if (path.substr(0, 4) != "app/") return {};
    std::string name(path.substr(4));
    if (name.empty() || name.back() == '/') name += "index.html";
    return {SiteRequest::file, name};
}

bool site_name_ok(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    // True at the start and after each '/', so "/a", "a//b" and "a/" all fail, and ".." fails on
    // its leading dot.
    bool segment_start = true;
    for (char c : name) {
        if (c == '/') {
            if (segment_start) return false; // an empty segment
            segment_start = true;
            continue;
        }
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '.' || c == '_' || c == '-';
        if (!plain || (segment_start && c == '.')) return false;
        segment_start = false;
    }
    return !segment_start;
}

const char* site_type(std::string_view name) {
    struct Type {
        std::string_view ending;
        const char* type;
    };
    static const Type types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
    };
    // The case must match. The size test keeps the subtraction from wrapping on names shorter than
    // the ending.
    for (const Type& t : types)
        if (name.size() >= t.ending.size() &&
            name.substr(name.size() - t.ending.size()) == t.ending)
            return t.type;
    return "application/octet-stream";
}

std::optional<std::string> read_site_file(const std::string& root, std::string_view name,
                                          std::size_t max_bytes) {
    if (root.empty() || !site_name_ok(name)) return std::nullopt;
    // The root is resolved as well, so that a root reached through a link still matches the
    // resolved file below. The prefix is compared with its '/': for "/srv/site", a file in
    // "/srv/site2" is outside.
    char* real_root = realpath(root.c_str(), nullptr);
    if (!real_root) return std::nullopt;
    std::string top = real_root;
    std::free(real_root);
    std::string wanted = top + "/" + std::string(name);
    char* real = realpath(wanted.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string resolved = real;
    std::free(real);
    // A link may not lead out of the site.
    if (resolved.compare(0, top.size() + 1, top + "/") != 0) return std::nullopt;
    int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    // Type and size come from the open descriptor, so they describe the very file that is read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= max_bytes) {
        std::string body(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < body.size()) {
            ssize_t n = read(fd, body.data() + got, body.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A file that shrank meanwhile gives nothing, not a body padded with zeros; an empty file
        // gives an empty string.
        if (got == body.size()) out = std::move(body);
    }
    close(fd);
    return out;
}

// An empty variable counts as unset. Only the fallback directory is probed for index.html.
std::string find_site_dir(const std::string& given, const std::string& exe_dir) {
    if (!given.empty()) return given;
    if (const char* env = std::getenv("PCSCREEN_SITE"); env && *env) return env;
    if (exe_dir.empty()) return {};
    std::string beside = exe_dir + "/../../build-web/site";
    struct stat st {};
    if (stat((beside + "/index.html").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return beside;
    return {};
}

} // namespace pc::serve
