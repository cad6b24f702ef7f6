#!/usr/bin/env python3
"""Fails when an #include of the product crosses its layers the wrong way.

    python3 scripts/check-layers.py [SOURCE_ROOT]

The arrows between the folders of src/ are written once, in the fenced block under
"## Layers" of docs/ARCHITECTURE.md: each line "folder → folder folder …" lets the first
folder include the others, and through them whatever they may include; a folder always
includes itself. The line "<package package …> only in folder" names the pkg-config packages
of the desktop toolkit and keeps their headers (and whatever comes with them) to that folder.
Every library compiles with the whole src/ as its include path, so the compiler would not
notice an include back up; this does.

Each include is resolved as the compiler resolves it: "x" in the including file's own folder
first, then (like <x>) in src/, in the build's generated headers (the paths under
".../generated/" that the CMakeLists write) and in the system's include folders; ".." is
normalised. The file it lands on decides: a file of src/ belongs to its folder, a generated
header to the folder its path names, a system header to the toolkit when it lands in one of
the toolkit's own include folders (pkg-config) or in a folder of the system folder named after
a package the toolkit brings with it that has no folder of its own there (X11/, xcb/).
A file outside the toolkit's folder that includes one of that folder's headers which, through
its own includes, reaches the toolkit is named with the chain. Comments and "#if 0" blocks
(an "#else" of one is live) are skipped; every other conditional counts as live. An arrow of
the block that no include takes is a finding too, so the block stays the arrows in use.
"""

import functools
import os
import re
import subprocess
import sys
from pathlib import Path

ARROW = re.compile(r"^(\S+)\s*→\s*(.+)$")
ONLY_IN = re.compile(r"^<([^>]+)>\s+only in\s+(\S+)$")
DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(.*)$")
INCLUDE = re.compile(r'^([<"])([^">]+)[">]')
RAW_STRING = re.compile(r'R"([^()\\\s]{0,16})\(')
GENERATED = re.compile(r"\$\{CMAKE_(?:CURRENT_)?BINARY_DIR\}/generated/([\w./-]+\.(?:hpp|hh|h|inc))(?![\w.])")
SOURCES = {".c", ".cpp", ".cc", ".cxx", ".hpp", ".hh", ".h", ".ipp", ".inc", ".tpp"}


class SetupError(Exception):
    """The check cannot run here (no pkg-config, no compiler): a clear failure, not a pass."""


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


def without_comments(text):
    """The text with its comments blanked (line breaks kept, so line numbers stay), string and
    character literals left alone so that a "/*" inside one starts nothing."""
    out, i, n = [], 0, len(text)
    while i < n:
        two = text[i : i + 2]
        if two == "//":
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" ")
            i = end
        elif two == "/*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\n" if c == "\n" else " " for c in text[i:end]))
            i = end
        elif raw := RAW_STRING.match(text, i):
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append(text[i:end])
            i = end
        elif text[i] in "\"'" and not (text[i] == "'" and i and text[i - 1].isalnum()):
            # (a ' right after a digit or letter separates digits: 1'000'000)
            quote, j = text[i], i + 1
            while j < n and text[j] not in (quote, "\n"):
                j += 2 if text[j] == "\\" else 1
            out.append(text[i : j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def live_includes(text):
    """(line number, "<" or '"', header) of each #include the compiler can see: outside
    comments and outside "#if 0" blocks. Other conditionals are taken as live."""
    found, stack = [], []  # a frame per open #if: whether its current branch is dead
    for number, line in enumerate(without_comments(text).splitlines(), start=1):
        directive = DIRECTIVE.match(line)
        if not directive:
            continue
        word, rest = directive.groups()
        condition = rest.strip()
        if word in ("if", "ifdef", "ifndef"):
            stack.append({"dead": word == "if" and condition == "0", "one": word == "if" and condition == "1"})
        elif word in ("elif", "else") and stack:
            frame = stack[-1]
            # After "#if 0" the other branch may be taken; after "#if 1" it never is.
            frame["dead"] = frame["one"]
        elif word == "endif" and stack:
            stack.pop()
        elif word == "include" and not any(frame["dead"] for frame in stack):
            if include := INCLUDE.match(condition):
                found.append((number, include.group(1), include.group(2)))
    return found


def pkg_config(*arguments):
    try:
        run = subprocess.run(["pkg-config", *arguments], capture_output=True, text=True, check=False)
    except FileNotFoundError as missing:
        raise SetupError("pkg-config is not installed: the toolkit's include folders come from it") from missing
    if run.returncode != 0:
        raise SetupError(f"pkg-config {' '.join(arguments)} failed: {run.stderr.strip()}")
    return run.stdout


def system_folders():
    """The compiler's own include folders, in its order (the C++ library's included)."""
    compiler = os.environ.get("CXX", "c++")
    try:
        run = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], input="", capture_output=True, text=True)
    except FileNotFoundError as missing:
        raise SetupError(f"no C++ compiler ({compiler}) to ask for the system's include folders") from missing
    lines = run.stderr.splitlines()
    try:
        start = lines.index("#include <...> search starts here:")
        end = lines.index("End of search list.")
    except ValueError as odd:
        raise SetupError(f"{compiler} -E -v did not list its include folders") from odd
    return [Path(line.strip()).resolve() for line in lines[start + 1 : end]]


def requirements(package):
    """The package and every pkg-config package it requires, publicly or privately."""
    seen, todo = set(), [package]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        for option in ("--print-requires", "--print-requires-private"):
            todo += [line.split()[0] for line in pkg_config(option, name).splitlines() if line.strip()]
    return seen


def include_folders(flags, system):
    """The -I folders of pkg-config's flags that are not the system's own."""
    folders = [Path(flag[2:]).resolve() for flag in flags.split() if flag.startswith("-I")]
    return [folder for folder in folders if folder not in system]


class Toolkit:
    """Where the toolkit's headers land: its packages' own include folders, and the folders of
    the system include folder named after a package that a toolkit package without folders of
    its own brings (x11: X11/, xcb/)."""

    def __init__(self, packages, system):
        self.system = system
        self.folders = include_folders(pkg_config("--cflags-only-I", *packages), system)
        self.names = set()
        for package in packages:
            if not include_folders(pkg_config("--cflags-only-I", package), system):
                self.names |= {name.lower() for name in requirements(package)}

    def owns(self, path):
        if any(path.is_relative_to(folder) for folder in self.folders):
            return True
        for folder in self.system:
            if path.is_relative_to(folder):
                parts = path.relative_to(folder).parts
                return len(parts) > 1 and parts[0].lower() in self.names
        return False


@functools.cache
def toolkit_of(packages):
    """The system's include folders and the toolkit's place among them (asked once a run)."""
    system = system_folders()
    return system, Toolkit(packages, system)


class Tree:
    """The files of src/ and how their includes resolve."""

    def __init__(self, root, toolkit_packages):
        self.root = root
        self.src = root / "src"
        self.files = sorted(p for p in self.src.rglob("*") if p.suffix in SOURCES and p.is_file())
        self.generated = set()
        for cmake in [root / "CMakeLists.txt", *self.src.rglob("CMakeLists.txt")]:
            if cmake.is_file():
                self.generated |= set(GENERATED.findall(cmake.read_text(encoding="utf-8")))
        self.system, self.toolkit = toolkit_of(tuple(toolkit_packages)) if toolkit_packages else ([], None)
        self.includes = {path: live_includes(path.read_text(encoding="utf-8")) for path in self.files}
        self.chains = {}

    def folder_of(self, path):
        return path.parent.relative_to(self.src).as_posix()

    def resolve(self, includer, kind, header):
        """Where an include lands: ("src", path), ("generated", folder), ("toolkit", path),
        ("system", path), ("outside", path) for a file of the tree outside src/, or None."""
        places = ([includer.parent] if kind == '"' else []) + [self.src]
        for place in places:
            path = Path(os.path.normpath(place / header))
            if path.is_file():
                if path.is_relative_to(self.src):
                    return "src", path
                return "outside", path
        generated = os.path.normpath(header)
        if generated in self.generated:
            return "generated", Path(generated).parent.as_posix()
        for place in (self.toolkit.folders if self.toolkit else []) + self.system:
            path = Path(os.path.normpath(place / header))
            if path.is_file():
                return ("toolkit" if self.toolkit.owns(path) else "system"), path
        return None

    def toolkit_chain(self, start):
        """The shortest chain of includes from a file of src/ to a toolkit header (the files of
        src/ it passes, then the header), or None."""
        if start not in self.chains:
            self.chains[start], seen, todo = None, {start}, [(start, [])]
            while todo and self.chains[start] is None:
                path, chain = todo.pop(0)
                for _, kind, header in self.includes.get(path, []):
                    landed = self.resolve(path, kind, header)
                    if landed and landed[0] == "toolkit":
                        self.chains[start] = chain + [f"<{header}>"]
                        break
                    if landed and landed[0] == "src" and landed[1] not in seen:
                        seen.add(landed[1])
                        todo.append((landed[1], chain + [landed[1].relative_to(self.src).as_posix()]))
        return self.chains[start]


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
    packages, toolkit_folder = toolkit if toolkit else ([], None)

    tree = Tree(root, packages)
    problems, used = [], set()
    for path in tree.files:
        name = path.relative_to(root).as_posix()
        folder = tree.folder_of(path)
        if folder not in arrows:
            problems.append(f"{name}: its folder {folder} has no place among the layers")
            continue
        for number, kind, header in tree.includes[path]:
            written = f"{kind}{header}{'>' if kind == '<' else kind}"
            landed = tree.resolve(path, kind, header)
            if landed is None:
                if kind == '"':
                    problems.append(f"{name}:{number}: {written} lands on no file")
                continue
            where, target = landed
            if where == "outside":
                problems.append(f"{name}:{number}: {written} lands outside src/ ({target.relative_to(root).as_posix()})")
                continue
            if where == "toolkit":
                if folder != toolkit_folder:
                    problems.append(f"{name}:{number}: {folder} → {written}: the toolkit's headers only in {toolkit_folder}")
                continue
            if where == "system":
                continue
            below = tree.folder_of(target) if where == "src" else target
            if below not in arrows:
                problems.append(f"{name}:{number}: {folder} → {below} ({written}): a folder without a layer")
                continue
            used.add((folder, below))
            if below not in reach[folder]:
                problems.append(f"{name}:{number}: {folder} → {below} ({written}): no such arrow")
            elif where == "src" and below == toolkit_folder != folder:
                chain = tree.toolkit_chain(target)
                if chain:
                    through = " → ".join([target.relative_to(tree.src).as_posix()] + chain)
                    problems.append(
                        f"{name}:{number}: {folder} reaches the toolkit through {through}: "
                        f"the toolkit's headers only in {toolkit_folder}"
                    )
    for folder in sorted(arrows):
        for below in sorted(arrows[folder] - {folder}):
            if (folder, below) not in used:
                problems.append(f"{document}: the arrow {folder} → {below} is taken by no include")
    return problems


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    try:
        problems = check(root)
    except SetupError as error:
        print(f"check-layers cannot run: {error}", file=sys.stderr)
        return 2
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} finding(s) against the layers of docs/ARCHITECTURE.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
