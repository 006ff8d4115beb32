#!/usr/bin/env python3
"""Sub-folder include graph of a source folder, drawn from its #include lines.

Usage: include-cycles.py [--graph] [--order A,B,...] FOLDER

For each file under FOLDER/<sub>/ every quoted #include that names a file in
another sub-folder of FOLDER (by its path from FOLDER, or from the file's own
folder) is an edge <sub> -> <other>. Files directly in FOLDER belong to no
sub-folder and are left out. Prints every pair of sub-folders that include
each other and exits 1 if there is one; --graph also prints every edge with
the first include that makes it. --order names the floors from the bottom
up: every sub-folder must be named, and an include from a floor to one
above it fails too.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def edges(root):
    subs = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}
    found = {}
    for sub in sorted(subs):
        for folder, _, files in os.walk(os.path.join(root, sub)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".inl")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        local = os.path.normpath(os.path.join(folder, target))
                        if os.path.exists(local):
                            relative = os.path.relpath(local, root)
                        elif os.path.exists(os.path.join(root, target)):
                            relative = os.path.normpath(target)
                        else:
                            continue
                        other = relative.split(os.sep)[0]
                        if other in subs and other != sub:
                            where = f"{os.path.relpath(path, root)}:{number} -> {target}"
                            found.setdefault((sub, other), where)
    return found


def main(argv):
    graph = "--graph" in argv
    args = [a for a in argv if a != "--graph"]
    order = None
    if "--order" in args:
        at = args.index("--order")
        order = args[at + 1].split(",") if at + 1 < len(args) else []
        del args[at : at + 2]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    root = args[0]
    found = edges(root)
    if graph:
        for (a, b), where in sorted(found.items()):
            print(f"{a} -> {b}    ({where})")
    failed = False
    for a, b in sorted((a, b) for (a, b) in found if a < b and (b, a) in found):
        print(f"{a} <-> {b}: {found[(a, b)]}; {found[(b, a)]}")
        failed = True
    if order is not None:
        subs = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d))}
        for sub in sorted(subs - set(order)):
            print(f"{sub}: on no floor of the order")
            failed = True
        floor = {name: i for i, name in enumerate(order)}
        for (a, b), where in sorted(found.items()):
            if a in floor and b in floor and floor[b] > floor[a]:
                print(f"{a} -> {b} includes a floor above: {where}")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
