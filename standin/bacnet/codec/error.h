// The error a server returns when it cannot carry out a confirmed request:
// an error class and an error code. ReadProperty answers with this plain
// form; services with richer errors are not carried by this codec.
#pragma once

#include <cstddef>
#include <cstdint>

#include "standin/bacnet/codec/bytes.h"
#include "standin/bacnet/codec/decoded.h"

namespace bacnet {

// BACnetErrorClass (clause 21).
enum class ErrorClass : std::uint32_t {
    Device = 0,
    Object = 1,
    Property = 2,
    Resources = 3,
    Security = 4,
    Services = 5,
    Vt = 6,
    Communication = 7,
};

// The BACnetErrorCode values a ReadProperty, ReadPropertyMultiple or
// WriteProperty server gives (clause 21); any other value decodes as it came.
enum class ErrorCode : std::uint32_t {
    Other = 0,
    DeviceBusy = 3,
    InvalidDataType = 9,
    ReadAccessDenied = 27,
    ServiceRequestDenied = 29,
    Timeout = 30,
    UnknownObject = 31,
    UnknownProperty = 32,
    UnsupportedObjectType = 36,
    ValueOutOfRange = 37,
    WriteAccessDenied = 40,
    InvalidArrayIndex = 42,
    PropertyIsNotAnArray = 50,
};

struct BacnetError {
    ErrorClass errorClass = ErrorClass::Device;
    ErrorCode errorCode = ErrorCode::Other;

    bool operator==(const BacnetError& other) const {
        return errorClass == other.errorClass && errorCode == other.errorCode;
    }
};

// The error that follows the Error-PDU header.
std::size_t encodeError(MutableBytes out, const BacnetError& error);
Decoded<BacnetError> decodeError(ConstBytes serviceData);

// A whole Error-PDU answering the request `invokeId` of service `service`.
std::size_t encodeErrorApdu(MutableBytes out, std::uint8_t invokeId, std::uint8_t service,
                            const BacnetError& error);

}  // namespace bacnet
