// Byte spans the codec reads from and writes into. Every decoder gets a
// ConstBytes that ends where its data ends, so it cannot read past the
// datagram; every encoder gets a MutableBytes and writes nothing beyond its
// capacity.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bacnet {

struct ConstBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    std::uint8_t operator[](std::size_t index) const { return data[index]; }
    bool empty() const { return size == 0; }
    // The bytes after the first `offset` ones; empty when offset >= size.
    ConstBytes from(std::size_t offset) const {
        return offset >= size ? ConstBytes{data + size, 0} : ConstBytes{data + offset, size - offset};
    }
    // The first `count` bytes, or all of them when there are fewer.
    ConstBytes first(std::size_t count) const { return {data, count < size ? count : size}; }
};

struct MutableBytes {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;

    MutableBytes from(std::size_t offset) const {
        return offset >= capacity ? MutableBytes{data + capacity, 0}
                                  : MutableBytes{data + offset, capacity - offset};
    }
};

// Puts the pieces of one PDU one after the other into an output span. A
// piece that does not fit (an encoder that returned 0, or a byte past the
// end) spoils the whole: written() is then 0, which is what the composing
// encoder returns.
class ByteWriter {
public:
    explicit ByteWriter(MutableBytes out) : out_(out) {}

    // Where the next piece goes; empty once a piece failed.
    MutableBytes rest() const { return failed_ ? MutableBytes{} : out_.from(used_); }

    // Counts a piece that an encoder wrote into rest(); 0 means it did not fit.
    void add(std::size_t written) {
        if (written == 0) {
            failed_ = true;
        }
        used_ += written;
    }

    void put(std::uint8_t byte) {
        if (failed_ || used_ >= out_.capacity) {
            failed_ = true;
            return;
        }
        out_.data[used_++] = byte;
    }

    // Big-endian, the byte order of every multi-octet BACnet field.
    void putBigEndian(std::uint32_t value, std::size_t octets) {
        for (std::size_t i = octets; i-- > 0;) {
            put(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    void putBytes(ConstBytes bytes) {
        if (failed_ || bytes.size > out_.capacity - used_) {
            failed_ = true;
            return;
        }
        for (std::size_t i = 0; i < bytes.size; ++i) {
            out_.data[used_ + i] = bytes[i];
        }
        used_ += bytes.size;
    }

    std::size_t written() const { return failed_ ? 0 : used_; }

private:
    MutableBytes out_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Reads `octets` big-endian bytes; the caller has checked the length.
inline std::uint32_t readBigEndian(ConstBytes in, std::size_t octets) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < octets; ++i) {
        value = (value << 8) | in[i];
    }
    return value;
}

}  // namespace bacnet
