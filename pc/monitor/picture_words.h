// The words of the picture on the screen. After every command line the monitor looks for a
// picture file among its words ("ridireri .\JAP\12JAP.gtd"); when one lies there with its
// words file beside it (pc/monitor/words.h), made for that very picture, the words are
// published in the adapter with a fingerprint of the lines the picture took. Presenters and
// the journal show them only while those lines still hold the picture: a cleared screen, a
// mode change or another picture ends them by itself.
#pragma once

#include "pc/hardware/adapter.h"
#include "pc/monitor/words.h"

#include <cstdint>
#include <string_view>

namespace pc::picture_words {

// The command-done observer: publishes the words of the picture a command showed, or none.
// A words file that is refused is named in the journal once, with the reason.
void after_command(std::string_view line);

// A fingerprint of the first `lines` lines of a graphics screen; 0 in text modes, when
// `lines` is 0 or more than the screen has, when those lines are all dark, and when the BIOS
// drew characters in the cell rows they take.
std::uint64_t lines_fingerprint(const AdapterFile& a, std::uint32_t lines);

// The words standing for the screen as it is now; false when there are none, or the lines
// they stood for hold something else now, or the published text is not safe to show.
bool shown(const AdapterFile& a, words::Words& out);

// The picture lines the shown words stand for (0: none).
std::uint32_t shown_lines(const AdapterFile& a);

// The text published for words (translation, pronunciation, English and language, a line
// feed between them), and back.
std::string joined(const words::Words& w);
bool split(std::string_view text, words::Words& out);

} // namespace pc::picture_words
