/*
 * Connects the journal, the picture words and the presenter to the keyboard, command and adapter
 * callbacks.
 */
#include "pc/monitor/observers.h"

#include "pc/bios/keyboard.h"
#include "pc/hardware/adapter.h"
#include "pc/monitor/picture_words.h"
#include "pc/monitor/presenter_start.h"
#include "pc/shell/command.h"

namespace pc::monitor {
namespace {

void log_command(std::string_view line) {
    journal::log("command", line);
}

} // namespace

void install_observers(journal::PngWriter png) {
    // With a null writer screens are saved as text only, and none is linked for the next.
    journal::set_png_writer(png);
    keyboard::on_key_wait(journal::save_screen);
    command::on_command(log_command);
    // Needs the finished command's screen: the fingerprint is taken from the lines its picture
    // left there.
    command::on_command_done(picture_words::after_command);
    on_adapter_created(start_presenter);
}

} // namespace pc::monitor
