#include "standin/bacnet/answer_lanes.h"

namespace standin {

namespace {

// NPDU control octet (the 6th octet of the payload).
constexpr std::uint32_t ControlOffset = 5;
constexpr std::uint32_t NetworkMessageBit = 0x80;
constexpr std::uint32_t DestinationBit = 0x20;
constexpr std::uint32_t SourceBit = 0x08;
// Where the first optional NPDU field starts.
constexpr std::uint32_t FieldsOffset = 6;
// A specifier is a network number (2 octets), an address length (1), then
// the address.
constexpr std::uint32_t SpecifierFixedOctets = 3;
constexpr std::uint32_t ScratchControl = 0;
constexpr std::uint32_t OutOfRange = 0xFFFFFFFF;

sock_filter statement(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
sock_filter jumpIfSet(std::uint32_t bits, std::uint8_t ifSet, std::uint8_t ifClear) {
    return BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, ifSet, ifClear);
}

// X holds the offset of a specifier; moves it past the specifier.
void skipSpecifier(std::vector<sock_filter>& program) {
    program.push_back(statement(BPF_LD | BPF_B | BPF_IND, 2));  // A = address length
    program.push_back(statement(BPF_ALU | BPF_ADD | BPF_X, 0));
    program.push_back(statement(BPF_ALU | BPF_ADD | BPF_K, SpecifierFixedOctets));
    program.push_back(statement(BPF_MISC | BPF_TAX, 0));
    program.push_back(statement(BPF_LD | BPF_MEM, ScratchControl));  // A = control again
}

}  // namespace

std::vector<sock_filter> answerLaneProgram(std::uint32_t lanes) {
    std::vector<sock_filter> program;
    program.push_back(statement(BPF_LD | BPF_B | BPF_ABS, ControlOffset));
    // Jump offsets count the instructions skipped; the network message
    // case jumps to the last instruction, written at the end.
    const std::size_t networkMessageCheck = program.size();
    program.push_back(jumpIfSet(NetworkMessageBit, 0, 0));
    program.push_back(statement(BPF_ST, ScratchControl));
    program.push_back(statement(BPF_LDX | BPF_W | BPF_IMM, FieldsOffset));
    program.push_back(jumpIfSet(DestinationBit, 0, 5));
    skipSpecifier(program);
    program.push_back(jumpIfSet(SourceBit, 0, 5));
    skipSpecifier(program);
    // The hop count follows the source specifier when a destination is given.
    program.push_back(jumpIfSet(DestinationBit, 0, 3));
    program.push_back(statement(BPF_MISC | BPF_TXA, 0));
    program.push_back(statement(BPF_ALU | BPF_ADD | BPF_K, 1));
    program.push_back(statement(BPF_MISC | BPF_TAX, 0));
    program.push_back(statement(BPF_LD | BPF_B | BPF_IND, 1));  // A = invoke ID
    program.push_back(statement(BPF_ALU | BPF_MOD | BPF_K, lanes));
    program.push_back(statement(BPF_RET | BPF_A, 0));
    program.push_back(statement(BPF_RET | BPF_K, OutOfRange));
    program[networkMessageCheck].jt = static_cast<std::uint8_t>(program.size() - 1 - (networkMessageCheck + 1));
    return program;
}

}  // namespace standin
