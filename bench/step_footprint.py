"""Reads a lackey memory trace on standard input and prints the distinct
cache lines of code and data of each quiet step, a step running from one
entry of korvel::frequency_command to the next.

    python3 step_footprint.py BASE SYMBOLS < TRACE
BASE: the address the program is mapped at; SYMBOLS: `nm -C -n` of it."""
import bisect
import collections
import sys

base = int(sys.argv[1], 16)
symbols = []
for line in open(sys.argv[2]):
    address, _, name = line.rstrip("\n").split(" ", 2)
    symbols.append((int(address, 16) + base, name))
starts = [a for a, _ in symbols]
entry = next(
    a for a, n in symbols if n.startswith("korvel::frequency_command(") and "[clone" not in n
)
text_end = symbols[-1][0] + 0x10000

steps = []  # (instructions, code lines, data lines)
code, data, instructions, entries = set(), set(), 0, 0
for raw in sys.stdin.buffer:
    kind = raw[:2]
    if kind not in (b"I ", b" L", b" S", b" M"):
        continue
    address = int(raw[3 : raw.index(b",")], 16)
    if kind == b"I ":
        if address == entry:
            entries += 1
            if entries > 3:  # the first steps still set things up
                steps.append((instructions, code, data))
            code, data, instructions = set(), set(), 0
        instructions += 1
        code.add(address >> 6)
    else:
        data.add(address >> 6)

if not steps:
    sys.exit("no whole step traced: was frequency_command reached?")
print(f"quiet steps traced: {len(steps)}")
print("last steps: instructions, code lines, data lines")
for n, c, d in steps[-5:]:
    print(f"  {n:6d} {len(c):5d} {len(d):5d}")
n, c, d = steps[-1]
own = collections.Counter()
for line in c:
    a = line << 6
    if base <= a < text_end:
        own[symbols[bisect.bisect_right(starts, a) - 1][1][:100]] += 1
print(f"code lines in korvel {sum(own.values())}, in libraries {len(c) - sum(own.values())}")
print("korvel's functions with the most code lines in the last step:")
for name, count in own.most_common(12):
    print(f"  {count:4d} {name}")
