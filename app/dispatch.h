#pragma once
// The one command handler of the program: every command a page invokes reaches native code here.
// The commands, how each runs and the keys of its arguments are app/command_table.json's.

#include "shell/shell.h"

namespace pavlune {

// UI thread. True when the name is one of the program's commands: a synchronous command has been
// settled, an asynchronous one handed to a task that will settle it. False leaves the call to the
// shell, which rejects it with "Command {} not found".
bool invoke_dispatch(shell::CommandCall& call);

}  // namespace pavlune
