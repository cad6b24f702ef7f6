#!/usr/bin/env python3
"""Fails when an #include of the product crosses its layers the wrong way.

    python3 scripts/check-layers.py [SOURCE_ROOT]

The arrows between the folders of src/ are written once, in the fenced block under
"## Layers" of docs/ARCHITECTURE.md: each line "folder → folder folder …" lets the first
folder include the others, and through them whatever they may include; a folder always
includes itself. A line "<name name …> only in folder" keeps the headers that begin with
those names (the desktop toolkit's) to that folder. Every library compiles with the whole
src/ as its include path, so the compiler would not notice an include back up; this does.

Each "…" include of src/**/*.{cpp,hpp,h} belongs to the folder its path names (one without
a folder to the including file's own); every failure is named with file:line and the arrow.
"""

import re
import sys
from pathlib import Path

ARROW = re.compile(r"^(\S+)\s*→\s*(.+)$")
ONLY_IN = re.compile(r"^<([^>]+)>\s+only in\s+(\S+)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCES = ("*.cpp", "*.hpp", "*.h")


def layers_block(document):
    """The lines of the fenced block that follows the "## Layers" heading."""
    lines = document.splitlines()
    try:
        start = lines.index("## Layers")
    except ValueError:
        return None
    block, inside = [], False
    for line in lines[start + 1 :]:
        if line.startswith("## "):
            break
        if line.startswith("```"):
            if inside:
                return block
            inside = True
            continue
        if inside and line.strip():
            block.append(line.strip())
    return None


def read_rules(block):
    """The arrows (folder → the folders it names) and the toolkit rule, or an error text."""
    arrows, toolkit = {}, None
    for line in block:
        if only := ONLY_IN.match(line):
            toolkit = (only.group(1).split(), only.group(2))
        elif arrow := ARROW.match(line):
            arrows.setdefault(arrow.group(1), set()).update(arrow.group(2).split())
        else:
            return None, None, f"a line that is neither an arrow nor a toolkit rule: {line}"
    for targets in list(arrows.values()):
        for folder in targets:
            arrows.setdefault(folder, set())
    return arrows, toolkit, None


def reachable(arrows):
    """Every folder and the folders it may include (itself and what its arrows lead to)."""
    reach = {}
    for folder in arrows:
        seen, todo = {folder}, [folder]
        while todo:
            for below in arrows[todo.pop()]:
                if below not in seen:
                    seen.add(below)
                    todo.append(below)
        reach[folder] = seen
    return reach


def loop_of(arrows):
    """A loop among the arrows as a list of folders, or None."""
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for below in sorted(arrows[folder]):
            if state.get(below) == "open":
                return path[path.index(below) :] + [below]
            if below not in state:
                found = visit(below, path + [below])
                if found:
                    return found
        state[folder] = "done"
        return None

    for folder in sorted(arrows):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def is_toolkit(header, names):
    first = header.split("/")[0]
    return any(first == name or first.startswith((name + ".", name + "-")) for name in names)


def check(root):
    document = root / "docs" / "ARCHITECTURE.md"
    block = layers_block(document.read_text(encoding="utf-8"))
    if not block:
        return [f"{document}: no fenced block of arrows under '## Layers'"]
    arrows, toolkit, error = read_rules(block)
    if error:
        return [f"{document}: {error}"]
    loop = loop_of(arrows)
    if loop:
        return [f"{document}: the arrows make a loop: {' → '.join(loop)}"]
    reach = reachable(arrows)

    src = root / "src"
    problems = []
    files = sorted({path for pattern in SOURCES for path in src.rglob(pattern)})
    for path in files:
        name = path.relative_to(root).as_posix()
        folder = path.parent.relative_to(src).as_posix()
        if folder not in arrows:
            problems.append(f"{name}: its folder {folder} has no place among the layers")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
            include = INCLUDE.match(line)
            if not include:
                continue
            kind, header = include.groups()
            # With src/ on the include path, <hotkeys/…> names a folder of ours as well.
            if kind == "<" and header.rpartition("/")[0] not in arrows:
                if toolkit and is_toolkit(header, toolkit[0]) and folder != toolkit[1]:
                    problems.append(f"{name}:{number}: {folder} → <{header}>: the toolkit's headers only in {toolkit[1]}")
                continue
            target = header.rpartition("/")[0] or folder
            if target not in arrows:
                problems.append(f"{name}:{number}: {folder} → {target} (\"{header}\"): a folder without a layer")
            elif target not in reach[folder]:
                problems.append(f"{name}:{number}: {folder} → {target} (\"{header}\"): no such arrow")
    return problems


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    problems = check(root)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} finding(s) against the layers of docs/ARCHITECTURE.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
