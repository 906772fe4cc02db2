#!/usr/bin/env python3
"""Independent transcription of the drag price and super-project cost rules.

Prints one line per input of a grid; the C++ test recomputes every line and compares.
The DOS game's 16-bit cuts and 32-bit wrap-around are done with ctypes; the wide forms
compute exactly and cap at the int32 range.

usage: construction_prices.py tunnel_step tunnel_value bridge_step monorail_value remove_div money_div mult0 mult1
"""
import ctypes
import sys

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1


def i16(v):
    return ctypes.c_int16(v & 0xFFFF).value


def i32(v):
    return ctypes.c_int32(v & 0xFFFFFFFF).value


def cap(v):
    return max(INT32_MIN, min(INT32_MAX, v))


def tdiv(a, b):
    """C division: truncates toward zero."""
    b = max(b, 1)
    q = abs(a) // b
    return q if a >= 0 else -q


TUNNELS, BRIDGES, MONORAIL = (2, 3), (4, 5), 6


def drag(tool, remove, steps, land, level, even, wide, p):
    cut = cap if wide else i16
    fit = cap if wide else i32
    s, l = steps, land
    if tool in TUNNELS:
        if even:
            s = l = 0
        else:
            s = fit(s * p["tunnel_step"])
    elif tool in BRIDGES:
        s = fit(s * p["bridge_step"])
    elif tool == MONORAIL and even:
        l = 0
    s = cut(s)
    if level > 3:
        s = cut(s * (level - 3))
        l = fit(l * (level - 3))
    elif level < 3:
        s = cut(s * (3 - level) * 3)
        l = fit(l * (3 - level) * 3)
    if tool == MONORAIL:
        s = p["monorail_value"]
    elif tool in TUNNELS:
        s = fit(s * p["tunnel_value"])
    cost = tdiv(fit(s * 1000), p["money_div"])
    if remove:
        cost = tdiv(cost, p["remove_div"])
    return cost, l


def project(proj, n, land, terrain, wide, p):
    first = proj == 0
    lines = [n + land,
             (15 if first else 30) * n,
             50 * terrain + (30 if first else 35) * n,
             land + 50 * n + (40 if first else 45) * terrain]
    if not wide:
        lines = [i16(v) for v in lines]
    l4 = tdiv(lines[1], 10) + tdiv(lines[2], 10) + tdiv(lines[3], 10)
    lines.append(l4 if wide else i16(l4))
    total = sum(lines)
    total = cap(total) if wide else i16(total)
    mult = p["mult0"] if first else p["mult1"]
    total = cap(total * mult) if wide else i32(total * mult)
    return [i16(v) for v in lines], total


def main():
    keys = ["tunnel_step", "tunnel_value", "bridge_step", "monorail_value", "remove_div", "money_div", "mult0", "mult1"]
    p = dict(zip(keys, (int(a) for a in sys.argv[1:9])))
    for tool in range(7):
        for remove in (0, 1):
            for steps in (0, 1, 7, 200, 655, 1300):
                for land in (0, 15, 4000, 70000):
                    for level in (0, 2, 3, 4, 7, 11):
                        for even in (0, 1):
                            for wide in (0, 1):
                                cost, l = drag(tool, remove, steps, land, level, even, wide, p)
                                print("drag", tool, remove, steps, land, level, even, wide, cost, l)
    for proj in (0, 1):
        for n in (0, 1, 60, 128, 700):
            for land in (0, 30, 1500, 32000, 40000):
                for terrain in (0, 7, 300, 900):
                    for wide in (0, 1):
                        lines, total = project(proj, n, land, terrain, wide, p)
                        print("project", proj, n, land, terrain, wide, *lines, total)


if __name__ == "__main__":
    main()
