// Settings values count as given only when they are there and not null:
// a host that writes `"b_mode": null` means the same as leaving it out.
#pragma once

#include <cstring>

#include <json/value.h>

namespace vatu {

// The member `key` of `object` when it is present and not null, else null.
// `object` is a JSON object or null; any other kind is an error of the JSON
// library, as it would be for a member lookup by name.
inline const Json::Value* presentMember(const Json::Value& object, const char* key) {
    const Json::Value* member = object.find(key, key + std::strlen(key));
    return member != nullptr && !member->isNull() ? member : nullptr;
}

}  // namespace vatu
