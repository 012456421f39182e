/*
 * Encodes and decodes the class and code pair of an Error-PDU, and builds the whole PDU by putting
 * the header in front. A piece that does not fit makes the final written() 0, so the encoders need
 * no checks between steps.
 */
#include "standin/bacnet/codec/error.h"

#include "standin/bacnet/codec/apdu.h"
#include "standin/bacnet/codec/tags.h"

namespace bacnet {

// Error ::= SEQUENCE {
//     error-class ENUMERATED,
//     error-code  ENUMERATED
// }
std::size_t encodeError(MutableBytes out, const BacnetError& error) {
    ByteWriter writer(out);
    writer.add(encodeEnumerated(writer.rest(), static_cast<std::uint32_t>(error.errorClass)));  // error-class
    writer.add(encodeEnumerated(writer.rest(), static_cast<std::uint32_t>(error.errorCode)));   // error-code
    return writer.written();
}

Decoded<BacnetError> decodeError(ConstBytes serviceData) {
    const auto errorClass = decodeEnumerated(serviceData);
    if (!errorClass) {
        return errorClass.failure();
    }
    // The code starts where the class ended: if the class took 2 octets, reading resumes at offset
    // 2.
    const auto errorCode = decodeEnumerated(serviceData.from(errorClass.length()));
    if (!errorCode) {
        return errorCode.failure();
    }
    const std::size_t length = errorClass.length() + errorCode.length();
    // The two fields must fill the service data exactly; leftover bytes are refused.
    if (length != serviceData.size) {
        return fail(DecodeError::Malformed);
    }
    // Both enums have std::uint32_t as their underlying type, so a number without an enumerator
    // survives the cast.
    const BacnetError error{static_cast<ErrorClass>(errorClass.value()),
                            static_cast<ErrorCode>(errorCode.value())};
    return Decoded<BacnetError>(error, length);
}

std::size_t encodeErrorApdu(MutableBytes out, std::uint8_t invokeId, std::uint8_t service,
                            const BacnetError& error) {
    ByteWriter writer(out);
    writer.add(encodeErrorHeader(writer.rest(), ErrorHeader{invokeId, service}));
    writer.add(encodeError(writer.rest(), error));
    return writer.written();
}

}  // namespace bacnet
