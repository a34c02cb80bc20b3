// TDisAsm: decodes one x86 instruction at a time into text ("mov     eax, [eax]"), in 32-bit or
// 64-bit mode, from the template tables of dis_asm_tables.h.
//
// Contract:
// - It only reads the bytes it is given (at most 15); it never executes or changes code. Bytes that
//   do not form an instruction, or that run out before it ends, come out as "DB      $xx, $yy  //".
// - Numbers are upper-case hexadecimal with "$" in front; the optional callbacks may replace the text
//   of jump and call targets, address values, memory operands and immediates by names.
// - One object per thread; it keeps its buffers between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crashtrap {

enum class DisAsmMode { Bits32, Bits64 };

// What the decoder knows about the current instruction, handed to the memory-operand callback.
struct TDisAsmState {
    uint64_t address = 0;  // start of the instruction
    int consumed = 0;      // bytes read so far
    int operandSize = 4;   // 2, 4 or 8
    int addressSize = 4;   // 2, 4 or 8
    std::string segment;   // segment override ("fs"), empty when none
    int modRm = -1;        // -1 until read
    int sib = -1;          // -1 until read
    int baseRegister = -1; // register numbers seen in the last memory operand, -1 when none
    int indexRegister = -1;
    int64_t displacement = 0;
    bool sizePrefix = false; // whether "%s" sequences write "dword ptr " and the like
    bool ripRelative = false;
};

class TDisAsm {
public:
    // (address of the displacement inside the instruction, target, operand text to replace)
    using TargetNameFn = std::function<void(uint64_t, uint64_t, std::string &)>;
    // (address of the value inside the instruction, value, operand text)
    using AddressNameFn = std::function<void(uint64_t, uint64_t, std::string &)>;
    // (decoder state, operand size in bytes, operand text)
    using MemoryOperandFn = std::function<void(const TDisAsmState &, int, std::string &)>;
    // (address of the immediate, size in bytes, operand text, 1 for a signed immediate else 0)
    using ImmediateFn = std::function<void(uint64_t, int, std::string &, int)>;

    explicit TDisAsm(DisAsmMode mode = DisAsmMode::Bits64);

    TargetNameFn OnJumpTarget;
    TargetNameFn OnCallTarget;
    AddressNameFn OnAddressName;
    MemoryOperandFn OnMemoryOperand;
    ImmediateFn OnImmediate;

    // Decodes the instruction whose bytes start at `code` (with `available` bytes readable) and that
    // lies at `address`; returns its text and sets `length` to the bytes it takes (at least 1).
    std::string Disassemble(uint64_t address, const uint8_t *code, size_t available, int &length);

    // Length of the instruction only; 0 when no bytes are available.
    int InstructionLength(uint64_t address, const uint8_t *code, size_t available);

    DisAsmMode mode() const { return mode_; }

private:
    int readByte();
    uint64_t readValue(int size);
    int modRm();
    int regField() { return (modRm() >> 3) & 7; }
    int operandSize() const;
    int sizeOf(char letter) const;
    void expand(const std::string &text);
    void expandNext();
    void command(char cmd, char arg);
    void operand(char kind, char sizeLetter, char flag);
    void special(char which);
    void vexOrEvex(int prefixBytes, int map, bool hasLength);
    std::string registerName(int number, int size) const;
    void memoryOperand(char kind, int size);
    std::string addressText(uint64_t valueAddress, uint64_t value);
    void appendProtected(const std::string &text);
    void appendSizeMarker(int size);
    std::string finish();

    DisAsmMode mode_;
    const uint8_t *code_ = nullptr;
    size_t limit_ = 0;
    bool truncated_ = false;
    TDisAsmState state_;
    int opcode_ = 0;
    int rex_ = 0;
    bool has66_ = false;
    bool consumed66_ = false;
    char repeat_ = 0; // 'z' for F3, 'n' for F2, consumed by SSE rows
    bool lock_ = false;
    bool invalid_ = false;
    bool waitForm_ = false; // FWAIT taken into the x87 instruction behind it
    std::string out_;
    std::vector<uint64_t> ripTargets_; // pending RIP-relative operands: value address, target
};

} // namespace crashtrap
