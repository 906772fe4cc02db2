#!/usr/bin/env python3
"""Independent transcription of the share market's base prices and daily price step.

usage:
  stock_market.py palettes DIR
      writes pal0.bin, pal1.bin, pal2.bin (6144 bytes each) and base.dat (72 bytes) into DIR and
      prints, per line, "bases SEASON HOUR DAYNIGHT w0 .. w35" for the palette cycle (pointer
      words 0 and 30249) and "base_dat w0 .. w35" for BASE.DAT.
  stock_market.py daily < CASES
      one daily step per input line of KEY=VALUE words; the keys are seed, counter, hour,
      sub_tick, index, ref, trend, wide, floor, ceiling, week_up, week_down, floor_rand,
      ceiling_rand, week_rand and the lists price, price2, base, vol (36 comma-separated numbers
      each). Prints "case K" for input line K, then "draw LO HI RESULT" per draw, "trend T" and
      "price I N" per company.

The 16-bit cuts are done by masking; C division and remainder truncate toward zero.
"""
import os
import sys

BANK_BY_HOUR = [
    [7, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 5, 6, 6],
    [7, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 5, 6],
    [7, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7],
]


def i16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def u16(v):
    return v & 0xFFFF


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def cmod(a, b):
    return a - b * cdiv(a, b)


def palettes(folder):
    files = []
    for f in range(3):
        data = bytes((f * 97 + i * 31 + (i // 768) * 13) & 0xFF for i in range(6144))
        files.append(data)
        with open(os.path.join(folder, "pal%d.bin" % f), "wb") as out:
            out.write(data)
    base = bytes((i * 53 + 7) & 0xFF for i in range(72))
    with open(os.path.join(folder, "base.dat"), "wb") as out:
        out.write(base)
    for season in range(5):
        row = 0 if season <= 1 else 1 if season == 2 else 2
        for hour in (0, 5, 9, 13, 21, 23):
            for day_night in (0, 1):
                bank = BANK_BY_HOUR[row][hour % 24] if day_night else 3
                chunk = files[row][bank * 768: bank * 768 + 68]
                words = [0, 30249] + [chunk[2 * k] | chunk[2 * k + 1] << 8 for k in range(34)]
                print("bases", season, hour, day_night, *words)
    print("base_dat", *[base[2 * k] | base[2 * k + 1] << 8 for k in range(36)])


class Generator:
    def __init__(self, seed, counter, term):
        self.state = seed & 0xFFFFFFFF
        self.counter = counter
        self.term = term
        self.draws = []

    def rr(self, lo, hi):
        lo, hi = i16(lo), i16(hi)
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        r = (self.state >> 16) & 0x7FFF
        c = cmod(self.counter, 100) + r % 100
        f = i16(self.term + c)
        v = f if f == -32768 else abs(f)
        result = lo
        if lo < hi:
            d = i16(hi - lo)
            if d not in (0, -1):
                result = i16(lo + cmod(v, d))
        self.draws.append((lo, hi, result))
        return result


def daily(args):
    kv = dict(a.split("=", 1) for a in args)
    lists = {k: [int(x) for x in kv[k].split(",")] for k in ("price", "price2", "base", "vol")}
    n = {k: int(v) for k, v in kv.items() if k not in lists}
    g = Generator(n["seed"], n["counter"], u16(n["hour"] * 312 + n["sub_tick"]))
    wide = n["wide"] != 0

    def pct(q, x):
        return min(q * x // 100, 0xFFFF) if wide else u16(q * x) // 100

    price, base = lists["price"], lists["base"]
    s_avg = sum(price) // 36
    b_avg = sum(base) // 36
    index, ref = n["index"], n["ref"]
    t = n["trend"]
    crash_zone = 4 * b_avg < s_avg * 120 // 100
    if t in (4, 8):
        if g.rr(0, 100) <= 74:
            t += 1
    elif t in (5, 9):
        t += 1
    elif t in (6, 10):
        if g.rr(0, 100) <= 74:
            t = 0
    else:
        done = False
        if crash_zone:
            if g.rr(0, 20) == 1:
                t, done = 8, True
        elif index - ref > 15 and g.rr(0, 4) == 1:
            t, done = 4, True
        if not done:
            if s_avg * 20 // 25 < b_avg + b_avg // 2:
                if g.rr(0, 20) == 1:
                    t = 4
            elif ref - index > 15 and g.rr(0, 4) == 1:
                t = 8
    out = []
    for i in range(36):
        p, b, v = price[i], base[i], lists["vol"][i]

        def lucky():
            return i16(g.rr(0, 100)) < i16(v + 30)

        four_b = u16(4 * b)
        if t == 4:
            q = pct(g.rr(100, 110), p)
        elif t == 5:
            q = pct(g.rr(120, 140), p) if lucky() and p < four_b else pct(g.rr(100, 110), p)
        elif t == 6:
            q = pct(g.rr(105, 130), p) if lucky() and p < four_b else p
        elif t == 8:
            q = pct(g.rr(90, 100), p)
        elif t == 9:
            q = pct(g.rr(60, 80), p) if lucky() and (b & 0x7FFF) < p else pct(g.rr(90, 100), p)
        elif t == 10:
            q = pct(g.rr(70, 95), p) if lucky() and (b & 0x7FFF) < p else p
        else:
            q = p
        if b != 0:  # no base price, no pull
            if q > four_b:
                q = pct(g.rr(85, 99), q)
            elif q < u16(b + b // 2):
                q = pct(g.rr(101, 115), q)
        d1 = g.rr(0, 100)
        s = (index - 120) >> (4 if v < d1 else 3)
        s = min(s, 30)
        d2 = g.rr(0, b // 10)
        m = u16(q - b // 20 + d2 + s)
        p2 = lists["price2"][i]

        def floor(m):
            return u16(n["floor"] - g.rr(0, n["floor_rand"])) if m < n["floor"] else m

        def ceiling(m):
            return u16(n["ceiling"] + g.rr(0, n["ceiling_rand"])) if m > n["ceiling"] else m

        m = ceiling(floor(m))
        if m > p2 + n["week_up"]:
            m = u16(p2 + n["week_up"] + g.rr(0, n["week_rand"]))
        if m + n["week_down"] < p2:
            m = u16(p2 - n["week_down"] + g.rr(0, n["week_rand"]))
        m = ceiling(floor(m))
        out.append(m)
    for lo, hi, r in g.draws:
        print("draw", lo, hi, r)
    print("trend", t)
    for i, m in enumerate(out):
        print("price", i, m)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "palettes":
        palettes(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "daily":
        for k, line in enumerate(l for l in sys.stdin if l.strip()):
            print("case", k)
            daily(line.split())
    else:
        sys.exit(__doc__)
