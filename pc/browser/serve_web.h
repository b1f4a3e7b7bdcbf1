// The page's files, built into the program (web/index.html, page.css, page.js).
#pragma once

#include <cstddef>
#include <string_view>

namespace pc::serve {

struct WebFile {
    const char* name;
    const char* type;
    const unsigned char* data;
    std::size_t size;
};

// The file of that name ("" is index.html), or nullptr.
const WebFile* web_file(std::string_view name);

} // namespace pc::serve
