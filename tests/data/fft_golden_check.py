#!/usr/bin/env python3
"""Checks tests/data/fft_golden.bin against a direct DFT in double precision.

The frames are made as the FFT test makes them (integers only), windowed as
the receiver's tables say, and transformed by the plain sum
X[k] = sum a[n] exp(+2 pi i n k / N). Prints, for every case, the error of
the file's floats relative to the output as a whole (root of the summed
squares), in units of 2^-24 and per stage: rounding alone keeps it near one
unit a stage. The worst single bin, in units of the output's root mean
square, is shown too; it strays further where a strong peak's rounding
(and the float recurrence's twiddles, up to 5 units off) spreads.
Not part of the suite: run it by hand after the file is rewritten.
    python3 tests/data/fft_golden_check.py
"""
import cmath
import math
import os
import struct
import sys

CASES = [(2, 1), (4, 2), (8, 3), (16, 1), (32, 2), (64, 3), (128, 1), (256, 2),
         (512, 3), (1024, 1), (2048, 1), (2048, 2), (2048, 3), (8, 0), (512, 0), (2048, 0)]


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def window(n, kind):
    """windcon[1..n] as the receiver's tables are built, in double, stored as floats."""
    if kind == 2:
        return [f32(0.5 * (1 - math.cos((i - 1) * 6.2831852 / n))) for i in range(1, n + 1)]
    if kind == 3:
        out = []
        for i in range(1, n + 1):
            th = f32(i * 6.2831852 / 2048.0)
            out.append(f32((0.42323 - 0.49755 * math.cos(th) + 0.07922 * math.cos(2.0 * th) / 0.42) * 5.0))
        return out
    return [1.0] * n


def frame(n, kind):
    s = (n * 4 + kind) & 0xFFFFFFFF

    def lcg():
        nonlocal s
        s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
        return s

    def signed(v, bits):
        return v - (1 << bits) if v >= 1 << (bits - 1) else v

    if kind == 0:
        vals = [signed(lcg(), 32) >> 8 for _ in range(2 * n)]
        return [complex(vals[2 * i] / 8192.0, vals[2 * i + 1] / 8192.0) for i in range(n)]
    w = window(n, kind)
    out = []
    for i in range(n):
        noise = signed(lcg() >> 24, 8)
        xi = int(noise / 2) + (i * 13) % 128 - 64   # C++ division: towards zero
        out.append(complex(f32(xi * w[i]), 0.0))   # one float product, exact in double first
    return out


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fft_golden.bin')
    data = open(path, 'rb').read()
    floats = struct.unpack('<%df' % (len(data) // 4), data)
    at = 0
    worst_all = 0.0
    for n, kind in CASES:
        a = frame(n, kind)
        roots = [cmath.exp(2j * math.pi * j / n) for j in range(n)]
        got = [complex(floats[at + 2 * k], floats[at + 2 * k + 1]) for k in range(n)]
        at += 2 * n
        want = [sum(a[i] * roots[(i * k) % n] for i in range(n)) for k in range(n)]
        energy = sum(abs(v) ** 2 for v in want)
        stages = max(1, int(math.log2(n)))
        l2 = math.sqrt(sum(abs(g - w) ** 2 for g, w in zip(got, want)) / energy) / 2.0 ** -24
        worst = max(abs(g - w) for g, w in zip(got, want)) / (math.sqrt(energy / n) * 2.0 ** -24)
        worst_all = max(worst_all, l2 / stages)
        print('N %4d window %d: error %6.2f units of 2^-24, %.2f a stage; worst bin %6.2f units of the rms' %
              (n, kind, l2, l2 / stages, worst))
    if at != len(floats):
        sys.exit('the file holds %d floats, the cases %d' % (len(floats), at))
    print('worst: %.2f units of 2^-24 a stage' % worst_all)
    sys.exit(0 if worst_all < 1.5 else 1)


if __name__ == '__main__':
    main()
