# 32-bit code for the disassembler's comparison with objdump: every one-byte row kind, groups,
# prefixes, 16- and 32-bit addressing, x87, MMX and SSE forms.
.intel_syntax noprefix
.code32
.text
alu:
    add eax, ebx
    add byte ptr [eax], cl
    adc ecx, dword ptr [esi+8]
    sbb dl, byte ptr [edi-4]
    and eax, 0x12345678
    or al, 0x7f
    sub dword ptr [ebx+ecx*4+0x100], 0x1234
    xor word ptr [eax], 0x55
    cmp byte ptr [ebp-1], 3
    cmp dword ptr [esp+4], -1
    test eax, ecx
    test byte ptr [eax], 1
    test eax, 0x100
    xchg eax, ecx
    xchg byte ptr [eax], dl
    inc eax
    dec edi
    inc byte ptr [eax]
    dec dword ptr [ecx+ecx]
    neg ebx
    not dword ptr [eax]
    mul ecx
    imul edx
    div byte ptr [esi]
    idiv dword ptr [edi]
    imul eax, ebx, 10
    imul eax, dword ptr [ebx], 1000
    imul ecx, edx
    lea eax, [eax+eax*2]
    lea esi, [0x1000+edx*8]
    lea edi, [esp+ebp*1+0x10]
moves:
    mov eax, dword ptr [0x404000]
    mov dword ptr [0x404000], eax
    mov al, byte ptr ds:0x12345678
    mov ecx, 0xdeadbeef
    mov bl, 0x12
    mov word ptr [eax], 0x1234
    mov byte ptr [eax+1], 7
    mov es, ax
    mov ax, ds
    movzx eax, byte ptr [ecx]
    movzx eax, word ptr [ecx]
    movsx ecx, bl
    movsx edx, word ptr [esi]
    mov ax, word ptr [bx+si]
    mov ax, word ptr [bp+6]
    mov cx, word ptr [0x1234]
    mov eax, dword ptr fs:[0x30]
    mov eax, dword ptr es:[edi]
    mov eax, cr0
    cwde
    cdq
    cbw
    cwd
    movsb
    movsd
    stosd
    rep stosb
    lodsw
    repz cmpsb
    repnz scasb
    push eax
    push 0x10
    push 0x12345678
    push dword ptr [eax]
    pop ecx
    pop dword ptr [ebx]
    push es
    pop ds
    pusha
    popa
    pushf
    popf
    lahf
    sahf
shifts:
    shl eax, 1
    shr ecx, cl
    sar edx, 5
    rol byte ptr [eax], 1
    ror word ptr [ebx], 3
    rcl eax, 1
    rcr ebx, cl
    shld eax, ebx, 4
    shrd eax, ebx, cl
    bt eax, ecx
    bts dword ptr [eax], 3
    btr ecx, edx
    btc eax, 31
    bsf eax, ecx
    bsr edx, dword ptr [esi]
    bswap eax
    bswap edi
    sete al
    setne byte ptr [eax]
    cmovl eax, ecx
    cmovge edx, dword ptr [ebx]
    cmpxchg dword ptr [ecx], edx
    lock xadd dword ptr [eax], ecx
    lock inc dword ptr [eax]
flow:
    jmp flow
    je alu
    jne flow
    jl moves
    jg shifts
    call alu
    call eax
    call dword ptr [eax+4]
    jmp ecx
    jmp dword ptr [0x404010]
    loop flow
    jecxz flow
    ret
    ret 8
    enter 16, 0
    leave
    int 0x80
    int3
    nop
    hlt
    cld
    std
    clc
    stc
    cmc
    in al, dx
    out dx, eax
    in eax, 0x60
    cpuid
    rdtsc
    ud2
    xlat
    aaa
    daa
    aam
    aad
x87:
    fld dword ptr [eax]
    fld qword ptr [ebx]
    fld tbyte ptr [ecx]
    fstp qword ptr [esp]
    fild dword ptr [eax]
    fistp qword ptr [eax]
    fadd st(0), st(3)
    faddp st(1), st(0)
    fmul dword ptr [eax]
    fdivr qword ptr [eax]
    fsubp st(2), st(0)
    fxch st(1)
    fcomip st(0), st(1)
    fucomi st(0), st(2)
    fnstsw ax
    fnstcw word ptr [esp]
    fldcw word ptr [esp]
    fchs
    fabs
    fsqrt
    fld1
    fldz
    fcos
    fninit
simd:
    movd mm0, eax
    movq mm1, qword ptr [eax]
    paddd mm0, mm1
    pxor mm2, mm2
    emms
    movaps xmm0, xmmword ptr [eax]
    movups xmmword ptr [eax], xmm1
    movss xmm0, dword ptr [eax]
    movsd xmm1, qword ptr [ebx]
    addsd xmm0, xmm1
    mulss xmm2, xmm3
    divpd xmm4, xmm5
    sqrtsd xmm0, xmm0
    xorps xmm0, xmm0
    andpd xmm1, xmmword ptr [ecx]
    cvtsi2sd xmm0, eax
    cvttsd2si eax, xmm1
    cvtss2sd xmm0, xmm1
    ucomisd xmm0, xmm1
    comiss xmm2, dword ptr [eax]
    pxor xmm0, xmm0
    paddq xmm1, xmm2
    movdqa xmm0, xmmword ptr [esp]
    movdqu xmmword ptr [eax], xmm7
    pshufd xmm0, xmm1, 0x1b
    punpcklbw xmm0, xmm1
    pcmpeqb xmm0, xmm1
    pmovmskb eax, xmm0
    psrldq xmm0, 4
    pslld xmm1, 2
    movd xmm0, eax
    movq xmm0, qword ptr [eax]
    movq qword ptr [eax], xmm1
    shufps xmm0, xmm1, 0x44
    unpcklps xmm0, xmm1
    movhlps xmm0, xmm1
    movlps xmm0, qword ptr [eax]
    pinsrw xmm0, eax, 2
    pextrw eax, xmm0, 1
    pshufb xmm0, xmm1
    pminsd xmm0, xmm1
    palignr xmm0, xmm1, 4
    popcnt eax, ecx
    lfence
    mfence
    sfence
    pause
    prefetchnta byte ptr [eax]
    movnti dword ptr [eax], ecx
    nop dword ptr [eax+eax*1+0x0]
    nop word ptr [eax+eax*1+0x0]
waits:
    fstsw ax
    fstcw word ptr [esp]
    finit
    fclex
    fwait
    nop
vex:
    vmovsd qword ptr [esp], xmm0
    vaddps ymm0, ymm1, ymm2
    vpxor xmm1, xmm2, xmm3
    vzeroupper
    lds eax, [ecx]
    les edx, [ebx+4]
