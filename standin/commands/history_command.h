// zevo-host history: the saved rows of a history file (history_listing.h).
//
//   zevo-host history [--history FILE] [--data-id N]... [--since TIME]
//                     [--until TIME] [--format jsonl|csv] [--follow]
#pragma once

#include "standin/commands/runner_command.h"

namespace standin {

RunnerCommand historyCommand();

}  // namespace standin
