// Reading the host's 7-byte time value back, for the host's tools.
#pragma once

#include <cstdint>
#include <string>

namespace standin {

// "YYYY-MM-DDTHH:MM:SS" for a time value as get_ttime writes it;
// "0000-00-00T00:00:00" for the all-zero value of a record that never
// completed a round.
std::string ttimeText(const std::uint8_t* bytes);

}  // namespace standin
