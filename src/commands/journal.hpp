// The launch journal's commands: the crash card's "Changed since the last good launch"
// (get_last_good), "Revert to last good" and "Undo revert", and the newest launch with its
// outcome for the "Last session" card (get_last_launch). Thin over app/launch_journal and
// app/revert.
#pragma once

#include "bridge/command_table.hpp"

namespace tw::commands {

// get_last_good {dirName} and get_last_launch on the main thread (they read small files);
// revert_to_last_good {dirName} and undo_revert as tasks (they activate a profile).
void register_journal(bridge::CommandTable& table);

}  // namespace tw::commands
