/*
 * Builds the text templates from which x86 instructions are decoded: one table per opcode map,
 * plus tables for ModRM groups, x87 and the SSE rows chosen by prefix. A typical row is a mnemonic
 * padded to a fixed column, then operand templates starting with "#" and escapes starting with "@"
 * for the decoder to expand. Escapes also link the tables: a "@g" row leads to a group indexed by
 * the reg field, and "@xs" to the SSE forms. Everything is filled once, on first use, and then
 * shared read-only. Fill order matters in one place, because the two-byte table is partly derived
 * from the SSE table.
 */
#include "crashreport/disasm/dis_asm_tables.h"

namespace crashtrap {
namespace {

// Mnemonic padded to 8 columns, then the operand template.
std::string T(const std::string &mnemonic, const std::string &operands = {})
{
    // Without operands the mnemonic stays unpadded, so "ret" has no trailing blanks. Callers that
    // want just a padded name pass " " as operands and cut the result to eight characters.
    if (operands.empty())
        return mnemonic;
    std::string text = mnemonic;
    // At least one blank must separate name and operands: "mov" gets five, while "cvtps2pd" (eight
    // letters) and "punpcklqdq" (ten) get one, which pushes their operands further right.
    text.append(text.size() < 8 ? 8 - text.size() : 1, ' ');
    return text + operands;
}

// The order is the hardware encoding: bits 3 to 5 of opcodes 00 to 3F, and also the reg field
// behind 80 to 83. Both fillOneByte and fillGroups index by it, so reordering breaks both.
const char *const kAluNames[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
// Indexed by the low four bits of the opcode, with opposites side by side: 4 is "e", 5 is "ne".
// Short and near jumps, cmov and set share this list.
const char *const kConditions[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                                     "s", "ns", "p", "np", "l", "ge", "le", "g"};
// Hardware register numbers, not alphabetical order: ebx is 3 and esp is 4. The "@" makes the name
// an escape, since the same opcode can mean ax or eax depending on the operand size.
const char *const kRegs32[8] = {"@eax", "@ecx", "@edx", "@ebx", "@esp", "@ebp", "@esi", "@edi"};
// Numbers 4 to 7 mean the high bytes ah to bh only while no REX prefix is present, which is why
// the 64-bit rows for B0 to B7 use "#Zb " instead of these names.
const char *const kRegs8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};

void fillOneByte(DisAsmTables &t)
{
    auto &o = t.oneByte;
    // An operation owns eight opcodes; the first six share one operand pattern and the other two
    // are set individually below. For i = 5, b is 0x28, so 2B becomes "sub" with "#Gv , #Ev ".
    for (int i = 0; i < 8; ++i) {
        const std::string n = kAluNames[i];
        const int b = i * 8;
        // An operand template is "#" plus three characters: kind, size letter and flag. A blank
        // fills an unused place, so the space before the comma belongs to the template and must
        // not be trimmed; "#M  " needs both of its blanks.
        o[b + 0] = T(n, "#Eb , #Gb ");
        o[b + 1] = T(n, "#Ev , #Gv ");
        o[b + 2] = T(n, "#Gb , #Eb ");
        o[b + 3] = T(n, "#Gv , #Ev ");
        o[b + 4] = T(n, "al, #Hb ");
        o[b + 5] = T(n, "@eax, #Hv ");
    }
    o[0x06] = T("push", "es");
    o[0x07] = T("pop", "es");
    o[0x0E] = T("push", "cs");
    // 0F is no instruction by itself; it leads on to the two-byte table.
    o[0x0F] = "@c2";
    o[0x16] = T("push", "ss");
    o[0x17] = T("pop", "ss");
    o[0x1E] = T("push", "ds");
    o[0x1F] = T("pop", "ds");
    // Prefix bytes get a bare escape and no mnemonic, because they only modify the instruction
    // that follows them. The same goes for 2E, 36, 3E, 64 to 67, F0, F2 and F3.
    o[0x26] = "@pe";
    o[0x27] = "daa";
    o[0x2E] = "@pc";
    o[0x2F] = "das";
    o[0x36] = "@ps";
    o[0x37] = "aaa";
    o[0x3E] = "@pd";
    o[0x3F] = "aas";
    for (int r = 0; r < 8; ++r) {
        o[0x40 + r] = T("inc", kRegs32[r]);
        o[0x48 + r] = T("dec", kRegs32[r]);
        o[0x50 + r] = T("push", kRegs32[r]);
        o[0x58 + r] = T("pop", kRegs32[r]);
        o[0xB0 + r] = T("mov", std::string(kRegs8[r]) + ", #Ib ");
        o[0xB8 + r] = T("mov", std::string(kRegs32[r]) + ", #Iv ");
        // One pass sets an even and an odd opcode: r = 2 gives 74 "je" and 75 "jne". The closing
        // "j" is the flag for a jump target, where E8 has "c" for a call; the decoder has a
        // separate naming callback for each.
        o[0x70 + r * 2] = T(std::string("j") + kConditions[r * 2], "#Jbj");
        o[0x71 + r * 2] = T(std::string("j") + kConditions[r * 2 + 1], "#Jbj");
    }
    o[0x60] = "pusha";
    o[0x61] = "popa";
    o[0x62] = T("bound", "#Gv , #Ma ");
    o[0x63] = T("arpl", "#Ew , #Gw ");
    o[0x64] = "@pf";
    o[0x65] = "@pg";
    o[0x66] = "@so";
    o[0x67] = "@sa";
    o[0x68] = T("push", "#Iv ");
    o[0x69] = T("imul", "#Gv , #Ev , #Hv ");
    o[0x6A] = T("push", "#Hb ");
    o[0x6B] = T("imul", "#Gv , #Ev , #Hb ");
    o[0x6C] = "insb";
    o[0x6D] = "ins@o4";
    o[0x6E] = "outsb";
    o[0x6F] = "outs@o4";
    // The reg field of ModRM picks the name from group 0 and the operands come from this row. For
    // 83 E8 05 the field is 5, so "sub" is followed by the operands eax and 5.
    o[0x80] = "@ga#Eb , #Ib ";
    o[0x81] = "@ga#Ev , #Iv ";
    o[0x82] = "@ga#Eb , #Ib ";
    // The processor sign-extends this single byte to the operand size, hence "#Hb " and not "#Ib
    // ": 83 C0 FF adds -1, not 255.
    o[0x83] = "@ga#Ev , #Hb ";
    o[0x84] = T("test", "#Eb , #Gb ");
    o[0x85] = T("test", "#Ev , #Gv ");
    o[0x86] = T("xchg", "#Eb , #Gb ");
    o[0x87] = T("xchg", "#Ev , #Gv ");
    o[0x88] = T("mov", "#Eb , #Gb ");
    o[0x89] = T("mov", "#Ev , #Gv ");
    o[0x8A] = T("mov", "#Gb , #Eb ");
    o[0x8B] = T("mov", "#Gv , #Ev ");
    o[0x8C] = T("mov", "#Ew , #Sw ");
    o[0x8D] = T("lea", "#Gv , #M  ");
    o[0x8E] = T("mov", "#Sw , #Ew ");
    o[0x8F] = "@gp";
    // 90 stays out of the xchg loop below, because exchanging eax with itself is the encoding of
    // nop, and F3 in front turns it into pause.
    o[0x90] = "@k0";
    for (int r = 1; r < 8; ++r)
        o[0x90 + r] = T("xchg", std::string("@eax, ") + kRegs32[r]);
    o[0x98] = "@z0";
    o[0x99] = "@z1";
    o[0x9A] = T("call", "far #Avp, #Iw ");
    o[0x9B] = "fwait";
    o[0x9C] = "pushf";
    o[0x9D] = "popf";
    o[0x9E] = "sahf";
    o[0x9F] = "lahf";
    o[0xA0] = T("mov", "al, #Ob ");
    o[0xA1] = T("mov", "@eax, #Ov ");
    o[0xA2] = T("mov", "#Ob , al");
    o[0xA3] = T("mov", "#Ov , @eax");
    o[0xA4] = "movsb";
    o[0xA5] = "movs@o4";
    o[0xA6] = "cmpsb";
    o[0xA7] = "cmps@o4";
    o[0xA8] = T("test", "al, #Ib ");
    o[0xA9] = T("test", "@eax, #Iv ");
    o[0xAA] = "stosb";
    o[0xAB] = "stos@o4";
    o[0xAC] = "lodsb";
    o[0xAD] = "lods@o4";
    o[0xAE] = "scasb";
    o[0xAF] = "scas@o4";
    o[0xC0] = "@gb#Eb , #Ib ";
    o[0xC1] = "@gb#Ev , #Ib ";
    o[0xC2] = T("ret", "#Iw ");
    o[0xC3] = "ret";
    o[0xC4] = "%c les     #Gv , #Mp ";
    o[0xC5] = T("lds", "#Gv , #Mp ");
    o[0xC6] = "@go#Eb , #Ib ";
    o[0xC7] = "@go#Ev , #Iv ";
    o[0xC8] = T("enter", "#Iw , #Ib ");
    o[0xC9] = "leave";
    o[0xCA] = T("retf", "#Iw ");
    o[0xCB] = "retf";
    o[0xCC] = "int3";
    o[0xCD] = T("int", "#Ib ");
    o[0xCE] = "into";
    o[0xCF] = "@z4";
    o[0xD0] = "@gb#Eb , 1";
    o[0xD1] = "@gb#Ev , 1";
    o[0xD2] = "@gb#Eb , cl";
    o[0xD3] = "@gb#Ev , cl";
    o[0xD4] = T("aam", "#Ib ");
    o[0xD5] = T("aad", "#Ib ");
    o[0xD6] = "%c ";
    o[0xD7] = "xlat";
    // D8 to DF become "@ca" to "@ch". The letter counts from zero just like the esc argument in
    // fillX87, so DB gives "@cd" and esc 3.
    for (int e = 0; e < 8; ++e)
        o[0xD8 + e] = std::string("@c") + char('a' + e);
    o[0xE0] = T("loopne", "#Jbj");
    o[0xE1] = T("loope", "#Jbj");
    o[0xE2] = T("loop", "#Jbj");
    o[0xE3] = "@z5#Jbj";
    o[0xE4] = T("in", "al, #Ib ");
    o[0xE5] = T("in", "@eax, #Ib ");
    o[0xE6] = T("out", "#Ib , al");
    o[0xE7] = T("out", "#Ib , @eax");
    o[0xE8] = T("call", "#Jvc");
    o[0xE9] = T("jmp", "#Jvj");
    o[0xEA] = T("jmp", "far #Avp, #Iw ");
    o[0xEB] = T("jmp", "#Jbj");
    o[0xEC] = T("in", "al, dx");
    o[0xED] = T("in", "@eax, dx");
    o[0xEE] = T("out", "dx, al");
    o[0xEF] = T("out", "dx, @eax");
    o[0xF0] = "@rl";
    o[0xF1] = "%c ";
    o[0xF2] = "@rn";
    o[0xF3] = "@rz";
    o[0xF4] = "hlt";
    o[0xF5] = "cmc";
    // The "@h" suffix has to come after the operand, because the instructions of this group differ
    // in what follows it: test takes an immediate, while not and neg take nothing more.
    o[0xF6] = "@gc#Eb @h1";
    o[0xF7] = "@gc#Ev @h2";
    o[0xF8] = "clc";
    o[0xF9] = "stc";
    o[0xFA] = "cli";
    o[0xFB] = "sti";
    o[0xFC] = "cld";
    o[0xFD] = "std";
    o[0xFE] = "@gd@h3";
    o[0xFF] = "@ge@h4";
}

// Rows whose meaning differs in 64-bit mode.
void fillOneByte64(DisAsmTables &t)
{
    auto &o = t.oneByte64;
    // These opcodes are valid in 32-bit mode but undefined in 64-bit mode, so names such as
    // "pusha" for 60 must not be used there.
    for (int b : {0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0x60, 0x61, 0x82, 0x9A,
                  0xCE, 0xD4, 0xD5, 0xEA})
        o[b] = "%c ";
    // 40 to 4F are the REX prefixes here. That leaves inc and dec only their group forms behind FE
    // and FF.
    for (int r = 0; r < 16; ++r)
        o[0x40 + r] = "@rx";
    for (int r = 0; r < 8; ++r) {
        // REX.B extends the three register bits of the opcode to reach r8 to r15, so the fixed
        // names of the 32-bit table cannot serve: 41 50 is push r8.
        o[0x50 + r] = T("push", "#Zk ");
        o[0x58 + r] = T("pop", "#Zk ");
        o[0xB0 + r] = T("mov", "#Zb , #Ib ");
        // With REX.W this mov takes a full eight-byte immediate, whereas an instruction such as 81
        // keeps four bytes and extends them. That is why the template is "#IV " and not "#Iv ".
        o[0xB8 + r] = "@z3#Zv , #IV ";
    }
    for (int r = 1; r < 8; ++r)
        o[0x90 + r] = T("xchg", "#Zv , @eax");
    // In 64-bit mode 62, C4 and C5 start EVEX and VEX prefixes. The digit of the escape matches
    // the prefix length: four, three and two bytes.
    o[0x62] = "@k4";
    o[0x63] = T("movsxd", "#Gv , #Ed ");
    o[0x68] = T("push", "#Iv ");
    o[0xA0] = T("movabs", "al, #Ob ");
    o[0xA1] = T("movabs", "@eax, #Ov ");
    o[0xA2] = T("movabs", "#Ob , al");
    o[0xA3] = T("movabs", "#Ov , @eax");
    o[0xC4] = "@k3";
    o[0xC5] = "@k2";
}

void fillTwoByte(DisAsmTables &t)
{
    auto &o = t.twoByte;
    // The whole table is preset, so an opcode without a line below keeps the "%c " row for bytes
    // that form no known instruction.
    for (auto &row : o)
        row = "%c ";
    o[0x00] = "@gf";
    o[0x01] = "@gg";
    o[0x02] = T("lar", "#Gv , #Ew ");
    o[0x03] = T("lsl", "#Gv , #Ew ");
    o[0x05] = "syscall";
    o[0x06] = "clts";
    o[0x07] = "sysret";
    o[0x08] = "invd";
    o[0x09] = "wbinvd";
    o[0x0B] = "ud2";
    o[0x0D] = "@gq";
    o[0x18] = "@gj";
    for (int b = 0x19; b <= 0x1F; ++b)
        o[b] = T("nop", "#Ev ");
    // Must come after the loop above, which has just set 1E to nop. F3 0F 1E FA and F3 0F 1E FB
    // are endbr64 and endbr32, so this opcode needs more than one fixed name.
    o[0x1E] = "@k1";
    o[0x20] = T("mov", "#Rd , #Cd ");
    o[0x21] = T("mov", "#Rd , #Dd ");
    o[0x22] = T("mov", "#Cd , #Rd ");
    o[0x23] = T("mov", "#Dd , #Rd ");
    o[0x24] = T("mov", "#Rd , #Td ");
    o[0x26] = T("mov", "#Td , #Rd ");
    o[0x30] = "wrmsr";
    o[0x31] = "rdtsc";
    o[0x32] = "rdmsr";
    o[0x33] = "rdpmc";
    o[0x34] = "sysenter";
    o[0x35] = "sysexit";
    o[0x37] = "getsec";
    o[0x38] = "@k5";
    o[0x3A] = "@k6";
    // The low four bits of the opcode are the condition, so c = 4 yields cmove at 44, the near je
    // at 84 and sete at 94.
    for (int c = 0; c < 16; ++c) {
        o[0x40 + c] = T(std::string("cmov") + kConditions[c], "#Gv , #Ev ");
        o[0x80 + c] = T(std::string("j") + kConditions[c], "#Jvj");
        o[0x90 + c] = T(std::string("set") + kConditions[c], "#Eb ");
    }
    o[0x77] = "emms";
    o[0xA0] = T("push", "fs");
    o[0xA1] = T("pop", "fs");
    o[0xA2] = "cpuid";
    o[0xA3] = T("bt", "#Ev , #Gv %m ");
    o[0xA4] = T("shld", "#Ev , #Gv , #Ib ");
    o[0xA5] = T("shld", "#Ev , #Gv , cl");
    o[0xA8] = T("push", "gs");
    o[0xA9] = T("pop", "gs");
    o[0xAA] = "rsm";
    o[0xAB] = T("bts", "#Ev , #Gv ");
    o[0xAC] = T("shrd", "#Ev , #Gv , #Ib ");
    o[0xAD] = T("shrd", "#Ev , #Gv , cl");
    o[0xAE] = "@gk";
    o[0xAF] = T("imul", "#Gv , #Ev ");
    o[0xB0] = T("cmpxchg", "#Eb , #Gb ");
    o[0xB1] = T("cmpxchg", "#Ev , #Gv ");
    o[0xB2] = T("lss", "#Gv , #Mp ");
    o[0xB3] = T("btr", "#Ev , #Gv ");
    o[0xB4] = T("lfs", "#Gv , #Mp ");
    o[0xB5] = T("lgs", "#Gv , #Mp ");
    o[0xB6] = T("movzx", "#Gv , #Eb ");
    o[0xB7] = T("movzx", "#Gv , #Ew ");
    o[0xB9] = T("ud1", "#Gv , #Ev ");
    o[0xBA] = "@gh#Ev , #Ib ";
    o[0xBB] = T("btc", "#Ev , #Gv ");
    o[0xBE] = T("movsx", "#Gv , #Eb ");
    o[0xBF] = T("movsx", "#Gv , #Ew ");
    o[0xC0] = T("xadd", "#Eb , #Gb ");
    o[0xC1] = T("xadd", "#Ev , #Gv ");
    // The instruction has no 16-bit form: it stores four bytes, or eight with REX.W. The size
    // letter "y" marks such operands, where "v" would also allow two bytes.
    o[0xC3] = T("movnti", "#My , #Gy ");
    o[0xC7] = "@gi";
    for (int r = 0; r < 8; ++r)
        o[0xC8 + r] = T("bswap", kRegs32[r]);
    o[0xFF] = T("ud0", "#Gv , #Ev ");
    // Needs the SSE table to be filled already. One non-empty form is enough to redirect the
    // opcode to the choice by prefix, and since this loop comes last it replaces a row set above
    // for the same opcode.
    for (int b = 0; b < 256; ++b)
        if (!t.sse[b].none.empty() || !t.sse[b].p66.empty() || !t.sse[b].f3.empty() || !t.sse[b].f2.empty())
            o[b] = "@xs";

    // As with push and pop, REX.B can extend the register number, so 64-bit mode needs a template
    // instead of a fixed name: 49 0F C9 is bswap r9.
    for (int r = 0; r < 8; ++r)
        t.twoByte64[0xC8 + r] = T("bswap", "#Zv ");
}

// The 0F rows with mandatory prefixes: MMX (none), SSE2 (66), scalar (F3, F2).
void fillSse(DisAsmTables &t)
{
    auto &s = t.sse;
    auto packed = [&](int b, const std::string &ps, const std::string &pd, const std::string &ss,
                      const std::string &sd) {
        // The forms stand in the order no prefix, 66, F3, F2. Scalar forms access only four or
        // eight bytes of memory, hence "#Wd " and "#Wq " in place of "#Wx ". An empty name must
        // leave an empty form, since fillTwoByte tests for that.
        s[b] = {ps.empty() ? "" : T(ps, "#Vx , #Wx "), pd.empty() ? "" : T(pd, "#Vx , #Wx "),
                ss.empty() ? "" : T(ss, "#Vx , #Wd "), sd.empty() ? "" : T(sd, "#Vx , #Wq ")};
    };
    // Integer MMX/SSE2 ops: mm registers without prefix, xmm with 66.
    auto integer = [&](int b, const std::string &n) {
        s[b] = {T(n, "#Pq , #Qq "), T(n, "#Vx , #Wx "), "", ""};
    };

    packed(0x10, "movups", "movupd", "movss", "movsd");
    // Store forms put the register-or-memory operand first, so they cannot go through packed(),
    // which writes the load order.
    s[0x11] = {T("movups", "#Wx , #Vx "), T("movupd", "#Wx , #Vx "), T("movss", "#Wd , #Vx "),
               T("movsd", "#Wq , #Vx ")};
    // Without a prefix the name depends on the operand: movlps for memory, movhlps for a register.
    // The escape leaves that open until ModRM is known; row 16 has the same split between movhps
    // and movlhps.
    s[0x12] = {"@y0", T("movlpd", "#Vx , #Mq "), T("movsldup", "#Vx , #Wx "), T("movddup", "#Vx , #Wq ")};
    s[0x13] = {T("movlps", "#Mq , #Vx "), T("movlpd", "#Mq , #Vx "), "", ""};
    packed(0x14, "unpcklps", "unpcklpd", "", "");
    packed(0x15, "unpckhps", "unpckhpd", "", "");
    s[0x16] = {"@y1", T("movhpd", "#Vx , #Mq "), T("movshdup", "#Vx , #Wx "), ""};
    s[0x17] = {T("movhps", "#Mq , #Vx "), T("movhpd", "#Mq , #Vx "), "", ""};
    packed(0x28, "movaps", "movapd", "", "");
    s[0x29] = {T("movaps", "#Wx , #Vx "), T("movapd", "#Wx , #Vx "), "", ""};
    s[0x2A] = {T("cvtpi2ps", "#Vx , #Qq "), T("cvtpi2pd", "#Vx , #Qq "), T("cvtsi2ss", "#Vx , #Ey "),
               T("cvtsi2sd", "#Vx , #Ey ")};
    s[0x2B] = {T("movntps", "#Mx , #Vx "), T("movntpd", "#Mx , #Vx "), "", ""};
    s[0x2C] = {T("cvttps2pi", "#Pq , #Wq "), T("cvttpd2pi", "#Pq , #Wx "), T("cvttss2si", "#Gy , #Wd "),
               T("cvttsd2si", "#Gy , #Wq ")};
    s[0x2D] = {T("cvtps2pi", "#Pq , #Wq "), T("cvtpd2pi", "#Pq , #Wx "), T("cvtss2si", "#Gy , #Wd "),
               T("cvtsd2si", "#Gy , #Wq ")};
    s[0x2E] = {T("ucomiss", "#Vx , #Wd "), T("ucomisd", "#Vx , #Wq "), "", ""};
    s[0x2F] = {T("comiss", "#Vx , #Wd "), T("comisd", "#Vx , #Wq "), "", ""};
    s[0x50] = {T("movmskps", "#Gd , #Ux "), T("movmskpd", "#Gd , #Ux "), "", ""};
    packed(0x51, "sqrtps", "sqrtpd", "sqrtss", "sqrtsd");
    packed(0x52, "rsqrtps", "", "rsqrtss", "");
    packed(0x53, "rcpps", "", "rcpss", "");
    packed(0x54, "andps", "andpd", "", "");
    packed(0x55, "andnps", "andnpd", "", "");
    packed(0x56, "orps", "orpd", "", "");
    packed(0x57, "xorps", "xorpd", "", "");
    packed(0x58, "addps", "addpd", "addss", "addsd");
    packed(0x59, "mulps", "mulpd", "mulss", "mulsd");
    // Written out because the source width follows the conversion, not the prefix pattern of
    // packed(): cvtps2pd reads just two floats, eight bytes, though it is a packed form.
    s[0x5A] = {T("cvtps2pd", "#Vx , #Wq "), T("cvtpd2ps", "#Vx , #Wx "), T("cvtss2sd", "#Vx , #Wd "),
               T("cvtsd2ss", "#Vx , #Wq ")};
    packed(0x5B, "cvtdq2ps", "cvtps2dq", "cvttps2dq", "");
    // packed() has just given the F3 form a four-byte source, as for a scalar. This one converts
    // four floats, so it is replaced with the full 16-byte operand.
    s[0x5B].f3 = T("cvttps2dq", "#Vx , #Wx ");
    packed(0x5C, "subps", "subpd", "subss", "subsd");
    packed(0x5D, "minps", "minpd", "minss", "minsd");
    packed(0x5E, "divps", "divpd", "divss", "divsd");
    packed(0x5F, "maxps", "maxpd", "maxss", "maxsd");
    const char *const ops60[12] = {"punpcklbw", "punpcklwd", "punpckldq", "packsswb",
                                   "pcmpgtb",   "pcmpgtw",   "pcmpgtd",   "packuswb",
                                   "punpckhbw", "punpckhwd", "punpckhdq", "packssdw"};
    // The index is added to the first opcode, so the names must stay in opcode order without gaps.
    // The later lists work the same way and stop where an irregular row, such as D6 or D7,
    // interrupts the pattern.
    for (int i = 0; i < 12; ++i)
        integer(0x60 + i, ops60[i]);
    // These two exist only with the 66 prefix; there is no MMX version, so integer() would be
    // wrong for them.
    s[0x6C] = {"", T("punpcklqdq", "#Vx , #Wx "), "", ""};
    s[0x6D] = {"", T("punpckhqdq", "#Vx , #Wx "), "", ""};
    // REX.W decides between movd and movq, so the name is left to an escape: 66 48 0F 6E C0 is
    // movq xmm0, rax.
    s[0x6E] = {"@z2#Pq , #Ey ", "@z2#Vx , #Ey ", "", ""};
    s[0x6F] = {T("movq", "#Pq , #Qq "), T("movdqa", "#Vx , #Wx "), T("movdqu", "#Vx , #Wx "), ""};
    s[0x70] = {T("pshufw", "#Pq , #Qq , #Ib "), T("pshufd", "#Vx , #Wx , #Ib "),
               T("pshufhw", "#Vx , #Wx , #Ib "), T("pshuflw", "#Vx , #Wx , #Ib ")};
    // Shifts by an immediate exist only on registers. ModRM therefore supplies the register in its
    // r/m field and the operation in its reg field, which selects from groups 11 to 13.
    s[0x71] = {"@gl#Nq , #Ib ", "@gl#Ux , #Ib ", "", ""};
    s[0x72] = {"@gm#Nq , #Ib ", "@gm#Ux , #Ib ", "", ""};
    s[0x73] = {"@gn#Nq , #Ib ", "@gn#Ux , #Ib ", "", ""};
    integer(0x74, "pcmpeqb");
    integer(0x75, "pcmpeqw");
    integer(0x76, "pcmpeqd");
    s[0x7C] = {"", T("haddpd", "#Vx , #Wx "), "", T("haddps", "#Vx , #Wx ")};
    s[0x7D] = {"", T("hsubpd", "#Vx , #Wx "), "", T("hsubps", "#Vx , #Wx ")};
    // The direction changes with the prefix: the first two forms write the general register or
    // memory, while the F3 form loads an xmm register.
    s[0x7E] = {"@z2#Ey , #Pq ", "@z2#Ey , #Vx ", T("movq", "#Vx , #Wq "), ""};
    s[0x7F] = {T("movq", "#Qq , #Pq "), T("movdqa", "#Wx , #Vx "), T("movdqu", "#Wx , #Vx "), ""};
    s[0xB8] = {"", "", T("popcnt", "#Gv , #Ev "), ""};
    // F3 selects a different instruction here rather than repeating bsf. The same holds for bsr
    // and lzcnt in the next row.
    s[0xBC] = {T("bsf", "#Gv , #Ev "), "", T("tzcnt", "#Gv , #Ev "), ""};
    s[0xBD] = {T("bsr", "#Gv , #Ev "), "", T("lzcnt", "#Gv , #Ev "), ""};
    s[0xC2] = {T("cmpps", "#Vx , #Wx , #Ib "), T("cmppd", "#Vx , #Wx , #Ib "), T("cmpss", "#Vx , #Wd , #Ib "),
               T("cmpsd", "#Vx , #Wq , #Ib ")};
    s[0xC4] = {T("pinsrw", "#Pq , #Ed , #Ib "), T("pinsrw", "#Vx , #Ed , #Ib "), "", ""};
    s[0xC5] = {T("pextrw", "#Gd , #Nq , #Ib "), T("pextrw", "#Gd , #Ux , #Ib "), "", ""};
    s[0xC6] = {T("shufps", "#Vx , #Wx , #Ib "), T("shufpd", "#Vx , #Wx , #Ib "), "", ""};
    s[0xD0] = {"", T("addsubpd", "#Vx , #Wx "), "", T("addsubps", "#Vx , #Wx ")};
    const char *const opsD1[5] = {"psrlw", "psrld", "psrlq", "paddq", "pmullw"};
    for (int i = 0; i < 5; ++i)
        integer(0xD1 + i, opsD1[i]);
    s[0xD6] = {"", T("movq", "#Wq , #Vx "), T("movq2dq", "#Vx , #Nq "), T("movdq2q", "#Pq , #Ux ")};
    s[0xD7] = {T("pmovmskb", "#Gd , #Nq "), T("pmovmskb", "#Gd , #Ux "), "", ""};
    const char *const opsD8[8] = {"psubusb", "psubusw", "pminub", "pand",
                                  "paddusb", "paddusw", "pmaxub", "pandn"};
    for (int i = 0; i < 8; ++i)
        integer(0xD8 + i, opsD8[i]);
    const char *const opsE0[6] = {"pavgb", "psraw", "psrad", "pavgw", "pmulhuw", "pmulhw"};
    for (int i = 0; i < 6; ++i)
        integer(0xE0 + i, opsE0[i]);
    s[0xE6] = {"", T("cvttpd2dq", "#Vx , #Wx "), T("cvtdq2pd", "#Vx , #Wq "), T("cvtpd2dq", "#Vx , #Wx ")};
    s[0xE7] = {T("movntq", "#Mq , #Pq "), T("movntdq", "#Mx , #Vx "), "", ""};
    const char *const opsE8[8] = {"psubsb", "psubsw", "pminsw", "por", "paddsb", "paddsw", "pmaxsw", "pxor"};
    for (int i = 0; i < 8; ++i)
        integer(0xE8 + i, opsE8[i]);
    s[0xF0] = {"", "", "", T("lddqu", "#Vx , #Mx ")};
    const char *const opsF1[6] = {"psllw", "pslld", "psllq", "pmuludq", "pmaddwd", "psadbw"};
    for (int i = 0; i < 6; ++i)
        integer(0xF1 + i, opsF1[i]);
    s[0xF7] = {T("maskmovq", "#Pq , #Nq "), T("maskmovdqu", "#Vx , #Ux "), "", ""};
    const char *const opsF8[7] = {"psubb", "psubw", "psubd", "psubq", "paddb", "paddw", "paddd"};
    for (int i = 0; i < 7; ++i)
        integer(0xF8 + i, opsF8[i]);
}

void fillGroups(DisAsmTables &t)
{
    auto &g = t.groups;
    // The letter after "@g" corresponds to the index here, "a" for 0 up to "q" for 16. This group
    // holds only the padded name, because the operands stand in the opcode row and differ between
    // 80, 81 and 83.
    for (int i = 0; i < 8; ++i)
        g[0][i] = T(kAluNames[i], " ").substr(0, 8);
    // Reg field 6 repeats shl because processors execute it as an alias of field 4.
    const char *const shifts[8] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "shl", "sar"};
    const char *const unary[8] = {"test", "test", "not", "neg", "mul", "imul", "div", "idiv"};
    for (int i = 0; i < 8; ++i) {
        g[1][i] = T(shifts[i], " ").substr(0, 8);
        g[2][i] = T(unary[i], " ").substr(0, 8);
    }
    // Has to follow the loop, which put "test" into this slot.
    g[2][1] = "%c       ";
    g[3] = {T("inc", "#Eb "), T("dec", "#Eb "), "%c ", "%c ", "%c ", "%c ", "%c ", "%c "};
    // These rows carry their own operands, because one opcode covers different kinds: near calls
    // and jumps take a plain target, far ones a pointer in memory.
    g[4] = {T("inc", "#Ev "), T("dec", "#Ev "),     T("call", "#Ek "), T("call", "far #Mp "),
            T("jmp", "#Ek "), T("jmp", "far #Mp "), T("push", "#Ek "), "%c "};
    g[5] = {T("sldt", "#Ew "),
            T("str", "#Ew "),
            T("lldt", "#Ew "),
            T("ltr", "#Ew "),
            T("verr", "#Ew "),
            T("verw", "#Ew "),
            "%c ",
            "%c "};
    g[6] = {T("sgdt", "#Ms "), T("sidt", "#Ms "),  T("lgdt", "#Ms "),
            T("lidt", "#Ms "), T("smsw", "#Ew "),  "%c ",
            T("lmsw", "#Ew "), T("invlpg", "#Mb ")};
    const char *const bitTests[8] = {"%c ", "%c ", "%c ", "%c ", "bt", "bts", "btr", "btc"};
    for (int i = 0; i < 8; ++i)
        g[7][i] = i < 4 ? std::string("%c      ") : T(bitTests[i], " ").substr(0, 8);
    // Reg field 1 is cmpxchg8b, or cmpxchg16b with REX.W, so its name is left to an escape. The
    // random number instructions take a register only.
    g[8] = {"%c ", "@z7#Mq ", "%c ", "%c ", "%c ", "%c ", T("rdrand", "#Rv "), T("rdseed", "#Rv ")};
    g[9] = {T("prefetchnta", "#Mb "), T("prefetcht0", "#Mb "), T("prefetcht1", "#Mb "),
            T("prefetcht2", "#Mb "),  T("nop", "#Ev "),        T("nop", "#Ev "),
            T("nop", "#Ev "),         T("nop", "#Ev ")};
    g[10] = {T("fxsave", "#M  "), T("fxrstor", "#M  "), T("ldmxcsr", "#Md "),  T("stmxcsr", "#Md "),
             T("xsave", "#M  "),  T("xrstor", "#M  "),  T("xsaveopt", "#M  "), T("clflush", "#Mb ")};
    // Names are padded by hand to eight columns, since the operands follow directly from SSE rows
    // 71 to 73. In group 13, fields 3 and 7 shift the whole register by bytes, unlike the
    // per-element shifts beside them.
    g[11] = {"%c       ", "%c       ", "psrlw   ", "%c       ",
             "psraw   ",  "%c       ", "psllw   ", "%c       "};
    g[12] = {"%c       ", "%c       ", "psrld   ", "%c       ",
             "psrad   ",  "%c       ", "pslld   ", "%c       "};
    g[13] = {"%c       ", "%c       ", "psrlq   ", "psrldq  ",
             "%c       ", "%c       ", "psllq   ", "pslldq  "};
    g[14] = {"mov     ",  "%c       ", "%c       ", "%c       ",
             "%c       ", "%c       ", "%c       ", "%c       "};
    g[15] = {T("pop", "#Ek "), "%c ", "%c ", "%c ", "%c ", "%c ", "%c ", "%c "};
    g[16] = {T("prefetch", "#Mb "), T("prefetchw", "#Mb "), T("prefetchwt1", "#Mb "), T("prefetch", "#Mb "),
             T("prefetch", "#Mb "), T("prefetch", "#Mb "),  T("prefetch", "#Mb "),    T("prefetch", "#Mb ")};

    auto &s = t.groupSuffixes;
    // The digit after "@h" is one higher than the index here, and the reg field picks the entry.
    // F7 /0 is assembled from "test    ", "#Ev " and ", #Iv "; F7 /3 from "neg     " and "#Ev "
    // with nothing added.
    s[0] = {", #Ib ", ", #Ib ", "", "", ", al", ", al", "", ""};
    s[1] = {", #Iv ", ", #Iv ", "", "", ", @eax", ", @eax", "", ""};
    s[2] = {"", "", "", "", "", "", "", ""};
    s[3] = {"@m ", "@m ", "@m ", "", "@m ", "", "@m ", ""};
}

void fillX87(DisAsmTables &t)
{
    auto &x = t.x87;
    const char *const arith[8] = {"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"};
    const char *const intArith[8] = {"fiadd", "fimul",  "ficom", "ficomp",
                                     "fisub", "fisubr", "fidiv", "fidivr"};
    // An escape opcode owns 72 rows: eight for memory operands, chosen by the reg field, then 64
    // for the ModRM bytes C0 to FF. D9 /5 with memory is row 72 + 5 = 77, fldcw.
    auto mem = [&](int esc, int reg) -> std::string & { return x[esc * 72 + reg]; };
    // Takes the whole ModRM byte, which must be at least 0xC0: D9 C9 lands in row 72 + 8 + 9 = 89,
    // "fxch" with st(1).
    auto reg = [&](int esc, int modrm) -> std::string & { return x[esc * 72 + 8 + (modrm - 0xC0)]; };
    // Preset first, so that encodings not named below, such as D9 /1 with memory, stay marked as
    // undefined.
    for (int e = 0; e < 8; ++e)
        for (int i = 0; i < 72; ++i)
            x[e * 72 + i] = "%c ";
    auto st = [](int i) { return "st(" + std::to_string(i) + ")"; };
    for (int r = 0; r < 8; ++r) {
        mem(0, r) = T(arith[r], "#Ed ");
        mem(2, r) = T(intArith[r], "#Ed ");
        mem(4, r) = T(arith[r], "#Eq ");
        mem(6, r) = T(intArith[r], "#Ew ");
        for (int i = 0; i < 8; ++i) {
            // For i = 0 both operands would be the same register, so it is written once: D8 C0
            // shows "fadd" with st(0), D8 C1 with st(0), st(1).
            reg(0, 0xC0 + r * 8 + i) = T(arith[r], i == 0 ? st(0) : "st(0), " + st(i));
            // DC: the destination is st(i); sub and div swap their reversed forms.
            static const char *const dc[8] = {"fadd",  "fmul", "fcom",  "fcomp",
                                              "fsubr", "fsub", "fdivr", "fdiv"};
            // Rows 2 and 3 are compares, which write no result into st(i), so only the compared
            // register is shown. The others store into st(i) and name it first.
            reg(4, 0xC0 + r * 8 + i) = r == 2 || r == 3 ? T(dc[r], st(i)) : T(dc[r], st(i) + ", st(0)");
        }
    }
    mem(1, 0) = T("fld", "#Ed ");
    mem(1, 2) = T("fst", "#Ed ");
    mem(1, 3) = T("fstp", "#Ed ");
    mem(1, 4) = T("fldenv", "#M  ");
    mem(1, 5) = T("fldcw", "#Ew ");
    mem(1, 6) = T("fnstenv", "#M  ");
    mem(1, 7) = T("fnstcw", "#Ew ");
    mem(3, 0) = T("fild", "#Ed ");
    mem(3, 1) = T("fisttp", "#Ed ");
    mem(3, 2) = T("fist", "#Ed ");
    mem(3, 3) = T("fistp", "#Ed ");
    mem(3, 5) = T("fld", "#Et ");
    mem(3, 7) = T("fstp", "#Et ");
    mem(5, 0) = T("fld", "#Eq ");
    mem(5, 1) = T("fisttp", "#Eq ");
    mem(5, 2) = T("fst", "#Eq ");
    mem(5, 3) = T("fstp", "#Eq ");
    mem(5, 4) = T("frstor", "#M  ");
    mem(5, 6) = T("fnsave", "#M  ");
    mem(5, 7) = T("fnstsw", "#Ew ");
    mem(7, 0) = T("fild", "#Ew ");
    mem(7, 1) = T("fisttp", "#Ew ");
    mem(7, 2) = T("fist", "#Ew ");
    mem(7, 3) = T("fistp", "#Ew ");
    mem(7, 4) = T("fbld", "#Et ");
    // Operand width varies within DF: rows 0 to 3 use two-byte integers, this row and 7 use
    // eight-byte ones, and 4 and 6 use ten-byte packed decimals.
    mem(7, 5) = T("fild", "#Eq ");
    mem(7, 6) = T("fbstp", "#Et ");
    mem(7, 7) = T("fistp", "#Eq ");
    for (int i = 0; i < 8; ++i) {
        reg(1, 0xC0 + i) = T("fld", st(i));
        reg(1, 0xC8 + i) = T("fxch", st(i));
        reg(2, 0xC0 + i) = T("fcmovb", "st(0), " + st(i));
        reg(2, 0xC8 + i) = T("fcmove", "st(0), " + st(i));
        reg(2, 0xD0 + i) = T("fcmovbe", "st(0), " + st(i));
        reg(2, 0xD8 + i) = T("fcmovu", "st(0), " + st(i));
        reg(3, 0xC0 + i) = T("fcmovnb", "st(0), " + st(i));
        reg(3, 0xC8 + i) = T("fcmovne", "st(0), " + st(i));
        reg(3, 0xD0 + i) = T("fcmovnbe", "st(0), " + st(i));
        reg(3, 0xD8 + i) = T("fcmovnu", "st(0), " + st(i));
        reg(3, 0xE8 + i) = T("fucomi", "st(0), " + st(i));
        reg(3, 0xF0 + i) = T("fcomi", "st(0), " + st(i));
        reg(5, 0xC0 + i) = T("ffree", st(i));
        reg(5, 0xD0 + i) = T("fst", st(i));
        reg(5, 0xD8 + i) = T("fstp", st(i));
        reg(5, 0xE0 + i) = T("fucom", st(i));
        reg(5, 0xE8 + i) = T("fucomp", st(i));
        reg(6, 0xC0 + i) = T("faddp", st(i) + ", st(0)");
        reg(6, 0xC8 + i) = T("fmulp", st(i) + ", st(0)");
        // DE swaps the reversed forms just as DC does: E0 is fsubrp and E8 is fsubp, and likewise
        // for the divisions.
        reg(6, 0xE0 + i) = T("fsubrp", st(i) + ", st(0)");
        reg(6, 0xE8 + i) = T("fsubp", st(i) + ", st(0)");
        reg(6, 0xF0 + i) = T("fdivrp", st(i) + ", st(0)");
        reg(6, 0xF8 + i) = T("fdivp", st(i) + ", st(0)");
        reg(7, 0xC0 + i) = T("ffreep", st(i));
        reg(7, 0xE8 + i) = T("fucomip", "st(0), " + st(i));
        reg(7, 0xF0 + i) = T("fcomip", "st(0), " + st(i));
    }
    reg(1, 0xD0) = "fnop";
    // Ordered by ModRM byte from E0 to FF. The "%c " entries hold the place of undefined encodings
    // and keep the rest aligned: index 14 is EE, fldz.
    const char *const d9[32] = {"fchs",    "fabs",    "%c ",     "%c ",    "ftst",    "fxam",   "%c ",
                                "%c ",     "fld1",    "fldl2t",  "fldl2e", "fldpi",   "fldlg2", "fldln2",
                                "fldz",    "%c ",     "f2xm1",   "fyl2x",  "fptan",   "fpatan", "fxtract",
                                "fprem1",  "fdecstp", "fincstp", "fprem",  "fyl2xp1", "fsqrt",  "fsincos",
                                "frndint", "fscale",  "fsin",    "fcos"};
    for (int i = 0; i < 32; ++i)
        reg(1, 0xE0 + i) = d9[i];
    reg(2, 0xE9) = "fucompp";
    reg(3, 0xE2) = "fnclex";
    reg(3, 0xE3) = "fninit";
    reg(6, 0xD9) = "fcompp";
    reg(7, 0xE0) = T("fnstsw", "ax");
}

// SSSE3 and SSE4 rows; only the 66-prefixed forms are named, the others fall back to bytes.
void fillMaps(DisAsmTables &t)
{
    const std::pair<int, const char *> map38[] = {
        {0x00, "pshufb"},     {0x01, "phaddw"},     {0x02, "phaddd"},    {0x03, "phaddsw"},
        {0x04, "pmaddubsw"},  {0x05, "phsubw"},     {0x06, "phsubd"},    {0x07, "phsubsw"},
        {0x08, "psignb"},     {0x09, "psignw"},     {0x0A, "psignd"},    {0x0B, "pmulhrsw"},
        {0x10, "pblendvb"},   {0x14, "blendvps"},   {0x15, "blendvpd"},  {0x17, "ptest"},
        {0x1C, "pabsb"},      {0x1D, "pabsw"},      {0x1E, "pabsd"},     {0x20, "pmovsxbw"},
        {0x21, "pmovsxbd"},   {0x22, "pmovsxbq"},   {0x23, "pmovsxwd"},  {0x24, "pmovsxwq"},
        {0x25, "pmovsxdq"},   {0x28, "pmuldq"},     {0x29, "pcmpeqq"},   {0x2A, "movntdqa"},
        {0x2B, "packusdw"},   {0x30, "pmovzxbw"},   {0x31, "pmovzxbd"},  {0x32, "pmovzxbq"},
        {0x33, "pmovzxwd"},   {0x34, "pmovzxwq"},   {0x35, "pmovzxdq"},  {0x37, "pcmpgtq"},
        {0x38, "pminsb"},     {0x39, "pminsd"},     {0x3A, "pminuw"},    {0x3B, "pminud"},
        {0x3C, "pmaxsb"},     {0x3D, "pmaxsd"},     {0x3E, "pmaxuw"},    {0x3F, "pmaxud"},
        {0x40, "pmulld"},     {0x41, "phminposuw"}, {0xDB, "aesimc"},    {0xDC, "aesenc"},
        {0xDD, "aesenclast"}, {0xDE, "aesdec"},     {0xDF, "aesdeclast"}};
    // Unnamed rows keep an operand template, since opcodes of this map are followed by a ModRM
    // byte.
    for (auto &row : t.map0F38)
        row = "%c #Wx ";
    for (auto &[op, name] : map38)
        t.map0F38[op] = T(name, "#Vx , #Wx ");
    const std::pair<int, const char *> map3A[] = {
        {0x08, "roundps"},        {0x09, "roundpd"},   {0x0A, "roundss"},   {0x0B, "roundsd"},
        {0x0C, "blendps"},        {0x0D, "blendpd"},   {0x0E, "pblendw"},   {0x0F, "palignr"},
        {0x40, "dpps"},           {0x41, "dppd"},      {0x42, "mpsadbw"},   {0x44, "pclmulqdq"},
        {0x60, "pcmpestrm"},      {0x61, "pcmpestri"}, {0x62, "pcmpistrm"}, {0x63, "pcmpistri"},
        {0xDF, "aeskeygenassist"}};
    // Opcodes of the 0F 3A map end with an immediate byte, so even the unnamed rows include "#Ib
    // ".
    for (auto &row : t.map0F3A)
        row = "%c #Wx , #Ib ";
    for (auto &[op, name] : map3A)
        t.map0F3A[op] = T(name, "#Vx , #Wx , #Ib ");
    // Set separately because one operand is a general register or a small memory location, and for
    // the extracts it is the destination and comes first.
    t.map0F3A[0x14] = T("pextrb", "#Ed , #Vx , #Ib ");
    t.map0F3A[0x15] = T("pextrw", "#Ed , #Vx , #Ib ");
    // REX.W decides between pextrd and pextrq here, and between pinsrd and pinsrq at 22, so both
    // names come from escapes.
    t.map0F3A[0x16] = "@z6#Ey , #Vx , #Ib ";
    t.map0F3A[0x17] = T("extractps", "#Ed , #Vx , #Ib ");
    t.map0F3A[0x20] = T("pinsrb", "#Vx , #Ed , #Ib ");
    t.map0F3A[0x21] = T("insertps", "#Vx , #Wd , #Ib ");
    t.map0F3A[0x22] = "@z8#Vx , #Ey , #Ib ";
}

DisAsmTables buildTables()
{
    DisAsmTables t;
    fillOneByte(t);
    fillOneByte64(t);
    // Must run before fillTwoByte, which looks for non-empty SSE forms to place its "@xs" rows. In
    // the other order the SSE opcodes would stay undefined. The remaining steps do not depend on
    // each other.
    fillSse(t);
    fillTwoByte(t);
    fillGroups(t);
    fillX87(t);
    fillMaps(t);
    return t;
}

} // namespace

const DisAsmTables &GetDisAsmTables()
{
    // A local static is initialised exactly once even when threads arrive together, so decoders in
    // different threads can share the constant tables without a lock. The first call pays for
    // building all the strings; the returned reference stays valid until static objects are
    // destroyed at exit.
    static const DisAsmTables tables = buildTables();
    return tables;
}

} // namespace crashtrap
