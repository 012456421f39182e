// Prints the byte order of the machine the tests run on, so that a cross
// test's log says whether the suite passed on a big- or a little-endian
// target. Given the byte order the compiler declared for the target, it
// fails when the running machine does not have it.
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

namespace {

std::string observedByteOrder() {
    const std::uint32_t probe = 0x01020304;
    unsigned char lowestAddressed = 0;
    std::memcpy(&lowestAddressed, &probe, 1);
    switch (lowestAddressed) {
        case 0x01:
            return "big-endian";
        case 0x04:
            return "little-endian";
        default:
            return "mixed-endian";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string observed = observedByteOrder();
    std::cout << "target byte order: " << observed << "\n";
    if (argc > 1 && observed != argv[1]) {
        std::cerr << "the compiler declared " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
