/*
 * Assembles a filter in two stages: the adding members collect instructions whose jumps name
 * labels, and resolve turns the labels into offsets. It first finds, pass by pass, which
 * conditional jumps need an extra jump and where each instruction lands, then writes the program
 * out from those positions. A label may be bound after the jumps to it are added, as nothing is
 * looked up before resolve.
 */
#include "grader/run/bpf_program.h"

#include <array>
#include <cstddef>

namespace {

// jt and jf are 8-bit fields, while an unconditional jump has its offset in the 32-bit k.
constexpr long short_reach = 255;

bool conditional(const sock_filter& s)
{
    return BPF_CLASS(s.code) == BPF_JMP && BPF_OP(s.code) != BPF_JA;
}

} // namespace

int bpf_program::label()
{
    bound.push_back(-1);
    return static_cast<int>(bound.size() - 1);
}

void bpf_program::bind(int l)
{
    // The index of an instruction not there yet: a label bound after the last one stays out of
    // range, and resolve returns nothing.
    bound[static_cast<std::size_t>(l)] = static_cast<long>(code.size());
}

void bpf_program::add(sock_filter s)
{
    code.push_back({s});
}

void bpf_program::jump_if(std::uint16_t op, std::uint32_t k, int jt, int jf)
{
    code.push_back({BPF_JUMP(static_cast<std::uint16_t>(BPF_JMP | op | BPF_K), k, 0, 0), jt, jf});
}

void bpf_program::jump(int l)
{
    code.push_back({BPF_STMT(BPF_JMP | BPF_JA | BPF_K, 0), l, next});
}

std::vector<sock_filter> bpf_program::resolve() const
{
    std::size_t n = code.size();
    for (long at : bound)
        if (at < 0 || static_cast<std::size_t>(at) >= n)
            return {};
    // far[i][0], far[i][1]: whether jt, jf of instruction i go through a jump after
    // it. Each such jump moves what follows, which may put another target out of
    // reach: looked at again until none is.
    std::vector<std::array<bool, 2>> far(n, {false, false});
    std::vector<long> pos(n + 1);
    auto target = [&](std::size_t i, int l) { return l == next ? pos[i + 1] : pos[static_cast<std::size_t>(bound[static_cast<std::size_t>(l)])]; };
    // Flags only go from false to true, so this ends; the last pass sets none, so pos then agrees
    // with far.
    for (bool moved = true; moved;) {
        moved = false;
        for (std::size_t i = 0, at = 0; i <= n; ++i) {
            pos[i] = static_cast<long>(at);
            if (i < n)
                at += 1 + far[i][0] + far[i][1];
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!conditional(code[i].s))
                continue;
            for (int side = 0; side < 2; ++side) {
                int l = side == 0 ? code[i].jt : code[i].jf;
                if (l != next && !far[i][side] && target(i, l) - pos[i] - 1 > short_reach)
                    moved = far[i][side] = true;
            }
        }
    }
    std::vector<sock_filter> out;
    for (std::size_t i = 0; i < n; ++i) {
        sock_filter s = code[i].s;
        long here = pos[i];
        if (BPF_CLASS(s.code) == BPF_JMP && BPF_OP(s.code) == BPF_JA) {
            long d = target(i, code[i].jt) - here - 1;
            if (d < 0)
                return {};
            s.k = static_cast<std::uint32_t>(d);
            out.push_back(s);
            continue;
        }
        if (!conditional(s)) {
            out.push_back(s);
            continue;
        }
        long t = target(i, code[i].jt), f = target(i, code[i].jf);
        if (t <= here || f <= here)
            return {};
        // the jumps after it: jt's first, then jf's
        s.jt = static_cast<std::uint8_t>(far[i][0] ? 0 : t - here - 1);
        // With both far, jt is 0 and jf is 1, to step over jt's jump.
        s.jf = static_cast<std::uint8_t>(far[i][1] ? far[i][0] : f - here - 1);
        out.push_back(s);
        long after = here + 1;
        // The increment leaves after at the place of jf's jump. With here 10, t 400 and f 500,
        // both far, the jumps lie at 11 and 12 with offsets 388 and 487.
        if (far[i][0])
            out.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, static_cast<std::uint32_t>(t - after++ - 1)));
        if (far[i][1])
            out.push_back(BPF_STMT(BPF_JMP | BPF_JA | BPF_K, static_cast<std::uint32_t>(f - after - 1)));
    }
    return out;
}
