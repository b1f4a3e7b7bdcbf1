// mklang status and the speech check: what the voices of a content directory say.
#pragma once

#include <string>

namespace mklang {

// Checks the speech of every language; `report` gets a line a language (texts read, flagged,
// accepted) and the lines that fail. False, with the failures as `error`, when one does.
bool speech_status(const std::string& content_dir, std::string& report, std::string& error);

// One line a phrase of one language (named by its file, "greek" or "greek.txt", or its
// code): its number and the phonemes espeak-ng says for the text the build hands it.
bool speech_listing(const std::string& content_dir, const std::string& language,
                    std::string& report, std::string& error);

} // namespace mklang
