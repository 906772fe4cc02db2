#!/usr/bin/env python3
"""Independent transcription of the plane step countdown.

For each case (a start value of the countdown and a number of plane records) replays the
countdown word for a number of sub-ticks and prints one line per sub-tick on which planes step:
"<case> <tick> even" when records 0, 2, 4, ... step and "<case> <tick> odd" when records 1, 3,
5, ... step; last "<case> countdown <value>" with the word after the last sub-tick. The countdown
is a signed 16-bit word. Cases are numbered from 0 in the order given.

usage: plane_countdown.py ticks countdown:records [countdown:records ...]
"""
import sys


def i16(v):
    """The low 16 bits of v as a signed word."""
    return ((v + 0x8000) & 0xFFFF) - 0x8000


def replay(case, countdown, records, ticks):
    for tick in range(ticks):
        countdown = i16(countdown - 1)
        if countdown == 0:
            if records == 0:
                countdown = 11
                continue
            print(case, tick, "even")
        if countdown == 6 and records >= 2:
            print(case, tick, "odd")
        if countdown <= 0:
            countdown = 11
    print(case, "countdown", countdown)


def main():
    ticks = int(sys.argv[1])
    for case, arg in enumerate(sys.argv[2:]):
        countdown, records = (int(v) for v in arg.split(":"))
        replay(case, countdown, records, ticks)


if __name__ == "__main__":
    main()
