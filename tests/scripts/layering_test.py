#!/usr/bin/env python3
"""Reads every #include "..." of the program's tree and fails on one that
points against the layering, naming the file and the line.

The layers, bottom up; a folder belongs to the layer of its longest listed
prefix, and a layer may include only itself and the layers it reaches:

  core      app/core, app/records, brick       pure rules, records, adapters
  data      app/data                           repository, services, queue
  platform  app/platform                       desktop window, tray, theme, screens
  ui        app/theme, app/components          tokens and shared widgets
  modules   app/modules                        one folder per feature
  program   app/program, app/routes, app/main  the composition root and the routes

  python3 layering_test.py ROOT        checks ROOT/app and ROOT/brick (and ROOT/devserver,
                                       which shares no program code)
"""
import os
import re
import sys

FOLDERS = [
    ("app/core", "core"),
    ("app/records", "core"),
    ("brick", "core"),
    ("app/data", "data"),
    ("app/platform", "platform"),
    ("app/theme", "ui"),
    ("app/components", "ui"),
    ("app/modules", "modules"),
    ("app/program", "program"),
    ("app/routes", "program"),
    ("app/main.cpp", "program"),
    ("devserver", "devserver"),
]

REACHES = {
    "core": {"core"},
    "data": {"core", "data"},
    "platform": {"core", "data", "platform"},
    "ui": {"core", "platform", "ui"},
    "modules": {"core", "data", "platform", "ui", "modules"},
    "program": {"core", "data", "platform", "ui", "modules", "program"},
    "devserver": {"devserver"},
}

SCANNED = ["app", "brick", "devserver"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    best = None
    for prefix, layer in FOLDERS:
        if path == prefix or path.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, layer)
    return best[1] if best else None


def check(root):
    wrong = []
    files = 0
    for top in SCANNED:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for folder, _, names in os.walk(base):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                full = os.path.join(folder, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                here = layer_of(rel)
                if here is None:
                    continue
                files += 1
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        there = layer_of(target)
                        if there is None or there in REACHES[here]:
                            continue
                        wrong.append(f"{rel}:{number}: {here} may not include \"{target}\" ({there}); "
                                     f"{here} reaches {', '.join(sorted(REACHES[here]))}")
    return files, wrong


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    files, wrong = check(root)
    if files == 0:
        print(f"No source files under {root}; give the root of the tree.")
        return 2
    for w in wrong:
        print(w)
    if wrong:
        print(f"{len(wrong)} include(s) against the layering in {files} files.")
        return 1
    print(f"Every include of {files} files follows the layering.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
