#!/usr/bin/env python3
"""Writes core/blowfish_tables.cpp: the cipher's initial P-array and S-boxes,
which are the hexadecimal digits of pi after the point, 8 digits a word."""
import sys

WORDS = 18 + 4 * 256


def pi_fraction_hex_digits(count):
    # pi = 16 atan(1/5) - 4 atan(1/239), in fixed point with guard bits.
    bits = count * 4 + 64
    one = 1 << bits

    def atan_inv(x):
        total, term, n, sign = 0, one // x, 1, 1
        x2 = x * x
        while term:
            total += sign * (term // n)
            term //= x2
            n += 2
            sign = -sign
        return total

    pi = 16 * atan_inv(5) - 4 * atan_inv(239)
    frac = pi - 3 * one
    return frac >> 64, count


def main():
    frac, count = pi_fraction_hex_digits(WORDS * 8)
    digits = f"{frac:0{count}x}"
    words = [digits[i * 8:(i + 1) * 8] for i in range(WORDS)]
    out = sys.stdout
    out.write("// Initial Blowfish tables: the hexadecimal digits of pi after the point,\n")
    out.write("// written by tools/blowfish_tables.py.\n")
    out.write('#include "core/blowfish_tables.h"\n\n')
    out.write("const uint32_t BLOWFISH_INIT_P[18] = {\n")
    for i in range(0, 18, 6):
        out.write("    " + ", ".join("0x" + w for w in words[i:i + 6]) + ",\n")
    out.write("};\n\nconst uint32_t BLOWFISH_INIT_S[1024] = {\n")
    s = words[18:]
    for i in range(0, 1024, 6):
        out.write("    " + ", ".join("0x" + w for w in s[i:i + 6]) + ",\n")
    out.write("};\n")


main()
