// The names ASHRAE 135 gives to the numbers a peer sends back, in the form
// people read them in messages: lower case words joined by hyphens, as in
// the standard's ASN.1 (`unknown-object`, `segmentation-not-supported`). A
// number the standard does not name (a proprietary or newer value) comes
// back as the number itself, so a message still says what arrived.
#pragma once

#include <cstdint>
#include <string>

#include "host/BACnetEnums.h"
#include "standin/bacnet/codec/abort.h"
#include "standin/bacnet/codec/error.h"
#include "standin/bacnet/codec/reject.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

std::string nameOf(ErrorClass errorClass);
std::string nameOf(ErrorCode errorCode);
std::string nameOf(RejectReason reason);
std::string nameOf(AbortReason reason);
std::string nameOf(ApplicationTag tag);
std::string nameOf(BACnetObjectType objectType);
// BACnetEngineeringUnits, the `units` property of an analog object: an
// Enumerated of its own that host/BACnetEnums.h does not declare.
std::string engineeringUnitsName(std::uint32_t units);

}  // namespace bacnet
