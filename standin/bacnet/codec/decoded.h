// The outcome of decoding: a value with the number of bytes it took, or the
// reason the bytes were refused. Decoders never throw on bad input.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

namespace bacnet {

enum class DecodeError {
    Truncated,      // the data ends before the field does
    InvalidTag,     // a tag octet that the encoding rules do not allow
    UnexpectedTag,  // a well-formed tag, but not the one this field needs
    OutOfRange,     // a value too large for its field
    Malformed,      // lengths or fields that contradict each other
    Unsupported,    // valid BACnet that this codec does not handle
};

const char* describe(DecodeError error);

struct DecodeFailure {
    DecodeError error;
};

inline DecodeFailure fail(DecodeError error) {
    return DecodeFailure{error};
}

template <typename T>
class Decoded {
public:
    Decoded(T value, std::size_t length) : value_(std::move(value)), length_(length) {}
    Decoded(DecodeFailure failure) : error_(failure.error) {}

    explicit operator bool() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    // Bytes the value took; 0 after a failure.
    std::size_t length() const { return length_; }
    DecodeError error() const { return error_; }
    DecodeFailure failure() const { return DecodeFailure{error_}; }

private:
    std::optional<T> value_;
    std::size_t length_ = 0;
    DecodeError error_ = DecodeError::Malformed;
};

}  // namespace bacnet
