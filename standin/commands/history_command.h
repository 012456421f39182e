// zevo-host history: the saved rows of a history file (history_listing.h).
//
//   zevo-host history [--history FILE] [--data-id N]... [--since TIME]
//                     [--until TIME] [--format jsonl|csv] [--follow]
#pragma once

#include <functional>

#include "standin/command_line/runner_command.h"
#include "standin/commands/history_listing.h"

namespace standin {

// `followStop` makes the wait that ends a --follow listing, as the listing
// starts to follow; what it returns keeps what that wait needs (zevo-host's
// takes SIGINT and SIGTERM) for as long as it is held.
RunnerCommand historyCommand(std::function<StopWait()> followStop);

}  // namespace standin
