// What the page in the browser asks the running program's module for: the screen as pixels
// (the picture of `pcscreen shot --aspect`, drawn by the same renderer), the screen as text,
// where the adapter's fields are, keys to put into the ring, and the voice SAY announced as
// a WAVE. Everything is left in this module's memory for the page to read there.
#include "pc/bios/keyboard.h"
#include "pc/browser/serve_voice.h"
#include "pc/hardware/adapter.h"
#include "pc/monitor/picture_words.h"
#include "pc/monitor/render.h"

#include <cstddef>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> rgba; // bytes R, G, B, A in memory, as ImageData holds them
};
Picture picture;
std::string screen_text;
std::string shown_words;
std::string voice_wave;
std::string voice_error;

// Where the page finds the fields it reads, in bytes from the start of the adapter: taken
// from the layout itself, so that the page never knows a number of its own.
struct Layout {
    std::uint32_t size, changes, title, title_size, voice_sequence;
};
const Layout layout = {
    sizeof(pc::AdapterFile),
    offsetof(pc::AdapterFile, changes),
    offsetof(pc::AdapterFile, title),
    sizeof(pc::AdapterFile::title),
    offsetof(pc::AdapterFile, voice_sequence),
};

// The voice file as SAY named it. The machine's file system in the page holds the language
// set and what the programs wrote, nothing of the host's, so it is read wherever it is.
std::string read_voice(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        voice_error = "cannot be opened";
        return {};
    }
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(f)),
                                   std::istreambuf_iterator<char>());
    return pc::serve::voice_bytes_as_wave(data, voice_error);
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const Layout* web_layout() {
    return &layout;
}

// Renders the screen; gives the pixels (width and height from web_picture_size).
EMSCRIPTEN_KEEPALIVE const std::uint32_t* web_picture() {
    pc::render::Image img = pc::render::with_aspect(pc::render::screen(pc::adapter()));
    picture.width = img.width;
    picture.height = img.height;
    picture.rgba.resize(img.pixels.size());
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        std::uint32_t c = img.pixels[i];
        picture.rgba[i] = 0xFF000000u | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
    }
    return picture.rgba.data();
}

EMSCRIPTEN_KEEPALIVE std::int32_t web_picture_width() {
    return picture.width;
}
EMSCRIPTEN_KEEPALIVE std::int32_t web_picture_height() {
    return picture.height;
}

// The screen as text, one line a row, UTF-8, NUL-terminated.
EMSCRIPTEN_KEEPALIVE const char* web_text() {
    screen_text = pc::render::text(pc::adapter());
    return screen_text.c_str();
}

// The words of the picture on the screen as pcscreen serve sends them ("" when none).
EMSCRIPTEN_KEEPALIVE const char* web_words() {
    pc::words::Words w;
    shown_words = pc::picture_words::shown(pc::adapter(), w) ? pc::picture_words::joined(w) : "";
    return shown_words.c_str();
}

// A key from the page (the keypad, the keyboard, a typed line); false when the ring is full.
EMSCRIPTEN_KEEPALIVE int web_push_key(int ascii, int scan) {
    return pc::keyboard::push_key(
               {static_cast<std::uint8_t>(ascii), static_cast<std::uint8_t>(scan)})
               ? 1
               : 0;
}

// The voice last announced, as a WAVE; its length through web_voice_size (0: none, and
// web_voice_error says why).
EMSCRIPTEN_KEEPALIVE const char* web_voice() {
    std::string path;
    voice_wave.clear();
    voice_error.clear();
    if (pc::announced_voice(pc::adapter(), path) == 0 || path.empty())
        voice_error = "no voice announced";
    else
        voice_wave = read_voice(path);
    return voice_wave.data();
}
EMSCRIPTEN_KEEPALIVE std::uint32_t web_voice_size() {
    return static_cast<std::uint32_t>(voice_wave.size());
}
EMSCRIPTEN_KEEPALIVE const char* web_voice_error() {
    return voice_error.c_str();
}

} // extern "C"
