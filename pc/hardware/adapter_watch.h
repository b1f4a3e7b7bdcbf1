// The removal of an adapter made implicitly, even when its maker is killed outright and no
// clean-up of its own runs.
#pragma once

#include "pc/hardware/adapter.h"

namespace pc {

// Starts a small process of its own (in its own session, holding none of this process's
// files) that waits for this process to end and then removes the file at `path`, unless a
// window it was left to still shows it; then it waits for that window too. It removes the
// file only while the path still names the file it was started for. Files made by
// `pcscreen new` are never given to it.
void watch_implicit_adapter(AdapterFile& a, const char* path);

} // namespace pc
