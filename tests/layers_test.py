#!/usr/bin/python3
"""The includes keep to the floors docs/design.md draws: each floor's files include headers of
its own floor and of the floors its line names, nothing else, and every floor its line names is
included by one of them at least, so that the drawing stays exact; and the public face's
headers declare no friend.

    layers_test.py SOURCE_DIR
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FLOOR_LINE = re.compile(r'^(\S+/)\s*(?:->\s*(.*?))?\s*(?:#.*)?$')


def drawn_floors(design):
    """The floors of the drawing and what each may include, from its ```text block."""
    text = open(design, encoding="utf-8").read()
    start = text.index("<!-- the includes, as drawn; tests/layers_test.py checks them -->")
    block = text[text.index("```text", start) + len("```text"):]
    block = block[:block.index("```")]
    floors = {}
    for line in block.strip().splitlines():
        found = FLOOR_LINE.match(line.strip())
        if not found:
            raise SystemExit(f"{design}: a line of the drawing names no floor: {line!r}")
        floors[found.group(1)] = (found.group(2) or "").split()
    return floors


def floor_of(path, floors):
    """The deepest floor drawn that holds `path` (a folder's own files; prx/ holds only its own)."""
    best = None
    for floor in floors:
        if path.startswith(floor) and (best is None or len(floor) > len(best)):
            best = floor
    return best


def main():
    source = sys.argv[1]
    floors = drawn_floors(os.path.join(source, "docs", "design.md"))
    faults = []
    for floor in floors:
        stood_on = set()
        for folder, _, names in os.walk(os.path.join(source, floor)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), source)
                if floor_of(path, floors) != floor:
                    continue  # the file of a floor drawn below this one
                allowed = [floor] + floors[floor]
                for header in INCLUDE.findall(open(os.path.join(source, path), encoding="utf-8").read()):
                    if "/" not in header or os.path.exists(os.path.join(folder, header)):
                        continue  # a file beside it, or one made in the build
                    below = floor_of(header, floors)
                    if below not in allowed:
                        faults.append(f"{path} includes {header}, which {floor} does not stand on")
                    stood_on.add(below)
        for below in floors[floor]:
            if below not in stood_on:
                faults.append(f"{floor} is drawn on {below}, which none of its files includes")
    for name in sorted(os.listdir(os.path.join(source, "prx"))):
        if name.endswith(".h"):
            text = open(os.path.join(source, "prx", name), encoding="utf-8").read()
            if re.search(r"\bfriend\b", re.sub(r"//.*", "", text)):
                faults.append(f"prx/{name} declares a friend: the face keeps no back door")
    for fault in faults:
        print(fault)
    print(f"{len(floors)} floors drawn; {len(faults)} departures from the drawing")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
