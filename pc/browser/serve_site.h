// The phrase aid's static site under "/TOKEN/app/", from a directory on disk (what
// `tools/build web` made), so that a phone on the same network can install it from the
// machine that serves the screen. Names are checked before any file is opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pc::serve {

// What a path under the secret asks of the site: nothing (not the site's), the redirect of
// "app" to "app/" (the site's addresses are relative to it), or a file of the site.
struct SiteRequest {
    enum Kind { none, redirect, file } kind = none;
    std::string name; // for `file`: the file's name in the site ("" asks for index.html)
};

SiteRequest site_request(std::string_view path);

// A name of the site's own kind: segments of letters, digits, '.', '_' and '-', none empty,
// none starting with '.', separated by '/'.
bool site_name_ok(std::string_view name);

// The media type a browser wants for the file (wasm, JavaScript, the manifest...).
const char* site_type(std::string_view name);

// Reads a regular file of the site at most `max_bytes` long; nothing for a bad name, a file
// outside the site's directory (through a link), a missing or too large one.
std::optional<std::string> read_site_file(const std::string& root, std::string_view name,
                                          std::size_t max_bytes);

// The site's directory: `given`, else $PCSCREEN_SITE, else build-web/site beside the build
// the program was run from (EXE_DIR/../../build-web/site) when it holds index.html; empty
// when there is none.
std::string find_site_dir(const std::string& given, const std::string& exe_dir);

} // namespace pc::serve
