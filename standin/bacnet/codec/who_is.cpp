/*
 * Decides which devices a Who-Is addresses and converts the request to and from octets. The two
 * limits travel as a pair or not at all, so a request without a range is a header with no service
 * data. Encoding and decoding apply the same upper bound to both limits.
 */
#include "standin/bacnet/codec/who_is.h"

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/object_id.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

namespace {
constexpr std::uint8_t kLowLimitTag = 0;
constexpr std::uint8_t kHighLimitTag = 1;
}  // namespace

// Both ends are inclusive. A range whose low limit exceeds its high limit is not refused when
// decoded, and matches no device here.
bool isAskedBy(const WhoIsRequest& request, std::uint32_t deviceInstance) {
    return !request.range || (deviceInstance >= request.range->low && deviceInstance <= request.range->high);
}

// Who-Is-Request ::= SEQUENCE {
//     deviceInstanceRangeLowLimit  [0] Unsigned (0..4194303) OPTIONAL, -- must be used as a pair
//     deviceInstanceRangeHighLimit [1] Unsigned (0..4194303) OPTIONAL  -- must be used as a pair
// }
std::size_t encodeWhoIs(MutableBytes out, const WhoIsRequest& request) {
    if (!request.range) {
        return 0;
    }
    if (request.range->low > kMaxObjectInstance || request.range->high > kMaxObjectInstance) {
        return 0;
    }
    ByteWriter writer(out);
    // The order is fixed, as decodeWhoIs expects low first. The range 1 to 5 becomes 0x09 0x01
    // 0x19 0x05.
    writer.add(encodeUnsigned(writer.rest(), request.range->low,
                              contextTag(kLowLimitTag)));  // deviceInstanceRangeLowLimit [0]
    writer.add(encodeUnsigned(writer.rest(), request.range->high,
                              contextTag(kHighLimitTag)));  // deviceInstanceRangeHighLimit [1]
    return writer.written();
}

Decoded<WhoIsRequest> decodeWhoIs(ConstBytes serviceData) {
    if (serviceData.empty()) {
        return Decoded<WhoIsRequest>(WhoIsRequest{}, 0);
    }
    const auto low = decodeUnsigned(serviceData, contextTag(kLowLimitTag));
    if (!low) {
        return low.failure();
    }
    // Not optional once a low limit was read: a lone low limit fails here.
    const auto high = decodeUnsigned(serviceData.from(low.length()), contextTag(kHighLimitTag));
    if (!high) {
        return high.failure();
    }
    if (low.value() > kMaxObjectInstance || high.value() > kMaxObjectInstance) {
        return fail(DecodeError::OutOfRange);
    }
    const std::size_t used = low.length() + high.length();
    // Octets left after the high limit make the request malformed.
    if (used != serviceData.size) {
        return fail(DecodeError::Malformed);
    }
    return Decoded<WhoIsRequest>(WhoIsRequest{DeviceInstanceRange{low.value(), high.value()}}, used);
}

std::size_t encodeWhoIsApdu(MutableBytes out, const WhoIsRequest& request) {
    ByteWriter writer(out);
    writer.add(encodeUnconfirmedRequestHeader(writer.rest(), UnconfirmedService::WhoIs));
    // Skipping the call without a range means that a 0 passed to the writer is a real failure.
    if (request.range) {
        writer.add(encodeWhoIs(writer.rest(), request));
    }
    return writer.written();
}

}  // namespace bacnet
