// Adapters left behind: a program made its adapter implicitly, and both it and its watcher
// were killed outright, so nobody removed the file.
#pragma once

#include <string>

namespace pc {

// Removes, in `dir`, the implicit adapters ("pcscreen-*") of this user that no process has
// attached (each attached process holds a shared lock on its adapter) and whose maker and
// presenter have ended. Files of other users, explicit adapters (`pcscreen new`) and anything
// that is not an adapter are left alone.
void remove_stale_adapters(const std::string& dir);

// Takes the shared lock that marks `fd`'s adapter as attached by this process, for as long
// as the descriptor stays open. False when the file was removed meanwhile.
bool hold_adapter(int fd);

} // namespace pc
