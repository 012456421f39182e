// Mode 1: the signal dictionaries of a device, read from the first
// dictionary file found under ./ini/ or ./ini/tarsel/ of the working
// directory, named after the device's data id or else its model.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "device/threshold_entry.h"

namespace vatu {

// Finds the dictionary file and stores its AI section in `aiSignals` (key to
// signal ID and name) and its ALARM section in `alarmSignalIds` (key to alarm
// signal ID), adding to what the tables hold, and logs what it found.
// `tableLock` is held while the tables are written, as the round passes
// hold it while they read them.
//
// A file that cannot be read or is not valid INI raises
// boost::property_tree::ini_parser_error, and one without an AI or ALARM
// section raises boost::property_tree::ptree_bad_path; entries stored
// before the error stay.
void loadSignalDictionaries(std::uint32_t dataId, const std::string& model, AiSignalMap& aiSignals,
                            TextMap& alarmSignalIds, std::mutex& tableLock);

}  // namespace vatu
