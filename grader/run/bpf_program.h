// A classic BPF program assembled with labels. Its jumps go forward only, and a
// conditional one reaches 255 instructions at most: one whose target lies further
// goes through an unconditional jump put right after it, and every other jumps
// straight where it goes. The kernel compiles a seccomp filter anew at every
// install, once a test, at a cost that grows with its length: a jump to a jump is
// paid there each time.
#pragma once
#include <cstdint>
#include <linux/filter.h>
#include <vector>

struct bpf_program {
    static constexpr int next = -1;     // a target: the instruction after the jump
    struct insn {
        sock_filter s;
        int jt = next, jf = next;       // labels (or next); an unconditional jump's in jt
    };
    std::vector<insn> code;
    std::vector<long> bound;            // label -> the instruction it names; -1: not yet

    // A new label, to be bound once.
    int label();
    // The label names the instruction added next.
    void bind(int l);
    // A load or a return.
    void add(sock_filter s);
    // BPF_JMP | op | BPF_K against k: to jt when it holds, else to jf.
    void jump_if(std::uint16_t op, std::uint32_t k, int jt, int jf);
    // An unconditional jump to l.
    void jump(int l);
    // The program, every jump resolved; empty when a label is unbound or behind
    // its jump.
    std::vector<sock_filter> resolve() const;
};
