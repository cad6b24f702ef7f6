#!/usr/bin/env python3
"""Fails when an #include of the product crosses its layers the wrong way.

    python3 scripts/check-layers.py [SOURCE_ROOT [BUILD_DIR [JOBS]]]

The arrows between the folders of src/ are written once, in the fenced block under
"## Layers" of docs/ARCHITECTURE.md: each line "folder → folder folder …" lets the first
folder include the others, and through them whatever they may include; a folder always
includes itself, and one alone on its line includes nothing else. The line
"<package package …> only in folder" names the pkg-config packages of the desktop toolkit:
their headers, and those of the packages they require publicly, stay in that folder. Every
library compiles with the whole src/ as its include path, and the headers of X11, xcb and the
like sit in the system's own include folder, so the compiler would notice neither an include
back up nor one of those; this does.

The compiler's own record decides. Each translation unit of src/ in the build's
compile_commands.json (BUILD_DIR, by default SOURCE_ROOT/build) is preprocessed by libclang
with its own flags, keeping the detailed preprocessing record: every #include, #include_next
and #import of every live branch of every file it reads, with the file the directive resolves
to, even when that file was already opened and is not read again. A file of src/ belongs to
its folder (a link to the folder it points to), a generated header of the build to the folder
its path names under generated/; a header is the toolkit's when the Debian package that ships
one of the toolkit's pkg-config files ships it. An include from outside the toolkit's folder
that reaches the toolkit through a header of that folder or a third-party header is named with
its chain. Lines the record does not show (branches and files the build does not compile, such
as src/platform/win32/ or an "#ifdef _WIN32") are found by reading the text, outside comments,
raw strings and "#if 0" blocks, and resolved by libclang with the flags of a unit that reads the
file (or of one in its folder, or the nearest above), the toolkit's folders searched last. A
line that cannot be judged is a finding, and so is an arrow of the block that no include takes.
"""

import functools
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

ARROW = re.compile(r"^(\S+)(?:\s*→\s*(.+))?$")
ONLY_IN = re.compile(r"^<([^>]+)>\s+only in\s+(\S+)$")
DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(.*)$")
RAW_STRING = re.compile(r'(?:u8|[uUL])?R"([^()\\\s]{0,16})\(')
INCLUDES = {"include", "include_next", "import"}
# What goes through the C preprocessor: C, C++ and Objective-C++ sources and headers, module
# interfaces, and the Windows resource scripts; a ".in" template is read as what it becomes.
KINDS = {".c", ".cc", ".cpp", ".cxx", ".c++", ".cppm", ".ixx", ".m", ".mm", ".rc",
         ".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tpp", ".txx"}
# The whole translation unit becomes the body of one function whose body the parser skips: the
# preprocessor still reads every token, so the record is the same, at a quarter of the time.
SKIPPED_BODY = ("/check-layers/skipped-body.h", "void pelmox_check_layers_body() {\n")
SCRATCH = ".check-layers.cpp"  # the lines of a file no unit showed go through the compiler as this


class SetupError(Exception):
    """The check cannot run here (no pkg-config, no libclang, no build): a clear failure, not a pass."""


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
            arrows.setdefault(arrow.group(1), set()).update((arrow.group(2) or "").split())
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
    """The text with its comments and the insides of its raw strings blanked (line breaks kept,
    so line numbers stay), other literals left alone so that a "/*" inside one starts nothing."""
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
        elif (raw := RAW_STRING.match(text, i)) and not (i and (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append('""' + "".join("\n" if c == "\n" else " " for c in text[i + 2 : end]))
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


def directive_lines(text):
    """(line number, keyword, header as written) of each #include, #include_next and #import
    outside comments, raw strings and "#if 0" blocks; lines joined by a backslash count as the
    first. Other conditionals are taken as live: some build may compile them."""
    starts, logical, number = [], [], 1
    for line in text.split("\n"):
        if logical and logical[-1].endswith("\\"):
            logical[-1] = logical[-1][:-1] + line
        else:
            starts.append(number)
            logical.append(line)
        number += 1
    found, stack = [], []  # a frame per open #if: whether its current branch is dead
    for start, line in zip(starts, without_comments("\n".join(logical)).split("\n")):
        directive = DIRECTIVE.match(line)
        if not directive:
            continue
        word, rest = directive.group(1), directive.group(2).strip()
        if word in ("if", "ifdef", "ifndef"):
            stack.append({"dead": word == "if" and rest == "0", "one": word == "if" and rest == "1"})
        elif word in ("elif", "else") and stack:
            frame = stack[-1]
            # After "#if 0" the other branch may be taken; after "#if 1" it never is.
            frame["dead"] = frame["one"]
        elif word == "endif" and stack:
            stack.pop()
        elif word in INCLUDES and rest and not any(frame["dead"] for frame in stack):
            found.append((start, word, rest))
    return found


def run(*command):
    try:
        done = subprocess.run(command, capture_output=True, text=True, check=False)
    except FileNotFoundError as missing:
        raise SetupError(f"{command[0]} is not installed: the toolkit's headers are known through it") from missing
    if done.returncode != 0:
        raise SetupError(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return done.stdout


@functools.cache
def toolkit_of(packages):
    """The toolkit's headers (real paths) and include folders. Its packages are the named ones
    and what they require publicly; a header is theirs when the Debian package that ships one of
    their .pc files ships it (libx11-dev ships X11/Xlib.h). Their private requirements (libpng,
    libmount, zlib …) are general libraries, not the toolkit."""
    names, todo = set(), list(packages)
    while todo:
        name = todo.pop()
        if name not in names:
            names.add(name)
            todo += [line.split()[0] for line in run("pkg-config", "--print-requires", name).splitlines() if line.strip()]
    pc_files = run("pkg-config", "--path", *sorted(names)).split()
    owners = {owner for line in run("dpkg-query", "-S", *pc_files).splitlines() for owner in line.split(": ", 1)[0].split(", ")}
    headers = frozenset(
        os.path.realpath(line) for line in run("dpkg-query", "-L", *sorted(owners)).splitlines() if os.path.isfile(line)
    )
    folders = tuple(flag[2:] for flag in run("pkg-config", "--cflags-only-I", *packages).split() if flag.startswith("-I"))
    return headers, folders


def compile_commands(build):
    """(real path of the file, libclang's arguments without the file) of each entry."""
    database = build / "compile_commands.json"
    if not database.is_file():
        raise SetupError(f"{database} is missing: configure the build first (CMakeLists.txt sets CMAKE_EXPORT_COMPILE_COMMANDS)")
    entries = []
    for entry in json.loads(database.read_text(encoding="utf-8")):
        directory = entry["directory"]
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        source = os.path.realpath(os.path.join(directory, entry["file"]))
        arguments, skip = [f"-working-directory={directory}"], False
        for word in words[1:]:
            if skip:
                skip = False
            elif word in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
            elif word not in ("-c", "-MD", "-MMD") and os.path.realpath(os.path.join(directory, word)) != source:
                arguments.append(word)
        entries.append((source, arguments))
    return entries


@functools.cache
def real(name):
    return os.path.realpath(name)


def preprocess(job):
    """The record of one translation unit: (includer, line, directive as written, the file it
    lands on or None) of every include directive, and the compiler's errors as (file, line, text).
    The directive's text is taken only for includers under one of the folders judged."""
    from clang import cindex

    source, arguments, unsaved, judged = job
    unit = cindex.Index.create().parse(
        source,
        [*arguments, "-include", SKIPPED_BODY[0]],
        unsaved_files=[SKIPPED_BODY, *unsaved],
        options=cindex.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD
        | cindex.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES
        | cindex.TranslationUnit.PARSE_INCOMPLETE,
    )
    texts, directives = {name: text.encode() for name, text in unsaved}, []
    for cursor in unit.cursor.get_children():
        if cursor.kind != cindex.CursorKind.INCLUSION_DIRECTIVE or not cursor.location.file:
            continue
        includer, written = real(cursor.location.file.name), ""
        if includer.startswith(judged):
            if includer not in texts:
                texts[includer] = Path(includer).read_bytes()
            spelled = texts[includer][cursor.extent.start.offset : cursor.extent.end.offset].decode("utf-8", "replace")
            written = " ".join(spelled.replace("\\\n", " ").split())
        try:
            landed = cursor.get_included_file()
        except AssertionError:  # (the binding's way of saying the directive found no file)
            landed = None
        directives.append((includer, cursor.location.line, written, real(landed.name) if landed else None))
    errors = [
        (real(d.location.file.name) if d.location.file else source, d.location.line, d.spelling)
        for d in unit.diagnostics
        if d.severity >= cindex.Diagnostic.Error
    ]
    return directives, errors


class Check:
    def __init__(self, root, build, arrows, toolkit):
        self.root, self.src, self.build = root.resolve(), (root / "src").resolve(), build.resolve()
        self.arrows, self.reach = arrows, reachable(arrows)
        packages, self.toolkit_folder = toolkit if toolkit else ((), None)
        self.toolkit_headers, self.toolkit_folders = toolkit_of(tuple(packages)) if packages else (frozenset(), ())
        self.findings, self.used, self.owners = set(), set(), {}
        self.judged = (f"{self.src}/", f"{self.build}/")  # whose directives are judged, and so read as written

    def shown(self, path):
        path = Path(path)
        for base in (self.root, self.build):
            if path.is_relative_to(base):
                return path.relative_to(base).as_posix()
        return path.as_posix()

    def owner(self, name):
        """("src", folder), ("generated", folder), ("toolkit", None), ("outside", None) for
        another file of the source tree, or ("system", None)."""
        if name not in self.owners:
            self.owners[name] = self.place_of(Path(name))
        return self.owners[name]

    def place_of(self, path):
        if path.is_relative_to(self.src):
            return "src", path.parent.relative_to(self.src).as_posix()
        if path.is_relative_to(self.build) and "generated" in path.relative_to(self.build).parts[:-1]:
            parts = path.relative_to(self.build).parts
            return "generated", "/".join(parts[parts.index("generated") + 1 : -1])
        if path.as_posix() in self.toolkit_headers:
            return "toolkit", None
        if path.is_relative_to(self.root):
            return "outside", None
        return "system", None

    def toolkit_routes(self, graph):
        """For each file of the unit from which the toolkit is reached through the toolkit
        folder's own files and third-party headers only: the next file on the shortest way."""
        before = {}
        for includer, targets in graph.items():
            for target in targets:
                before.setdefault(target, {})[includer] = None
        routes, todo = {}, [path for path in before if self.owner(path)[0] == "toolkit"]
        while todo:
            path = todo.pop(0)
            for includer in before.get(path, ()):
                kind, folder = self.owner(includer)
                passes = kind == "system" or (kind in ("src", "generated") and folder == self.toolkit_folder)
                if passes and includer not in routes:
                    routes[includer] = path
                    todo.append(includer)
        return routes

    def judge(self, includer, line, written, landed, routes):
        """The findings of one include of a file of src/ (or a generated header)."""
        kind, folder = self.owner(includer)
        if kind not in ("src", "generated"):
            return
        if landed is None:  # (the compiler's own error says so, and that it stopped there)
            return
        place = f"{self.shown(includer)}:{line}"
        where, below = self.owner(landed)
        if where == "outside":
            self.findings.add((place, f"{written} lands outside src/ ({self.shown(landed)})"))
        elif where == "toolkit" and folder != self.toolkit_folder:
            self.findings.add((place, f"{folder} → the toolkit: {written} ({self.shown(landed)}): "
                                      f"the toolkit's headers only in {self.toolkit_folder}"))
        elif where in ("src", "generated"):
            if below not in self.arrows:
                self.findings.add((place, f"{folder} → {below}: {written}: a folder without a layer"))
                return
            self.used.add((folder, below))
            if below not in self.reach.get(folder, {folder}):
                self.findings.add((place, f"{folder} → {below}: {written} ({self.shown(landed)}): no such arrow"))
                return
        if folder != self.toolkit_folder and landed in routes and (where == "system" or below == self.toolkit_folder):
            chain = [landed]
            while chain[-1] in routes:
                chain.append(routes[chain[-1]])
            through = " → ".join(self.shown(path) for path in chain)
            self.findings.add((place, f"{folder} reaches the toolkit through {through}: "
                                      f"the toolkit's headers only in {self.toolkit_folder}"))

    def scratch(self, path, lines, arguments):
        """The lines of a file that no unit showed, as a unit of their own that the compiler
        resolves with the flags given and the toolkit's folders searched last; each stands
        behind __has_include, so that a header of another system ends nothing. The scratch (its
        name, the file, each of its lines → the line of the file and the header) and the job;
        None when no line is left."""
        name, text, lines_of = f"{path}{SCRATCH}", [], {}
        for number, word, header in lines:
            if header[0] not in "<\"":
                self.findings.add((f"{self.shown(path)}:{number}", f"#{word} {header} cannot be judged: "
                                   "a header named by a macro, in a branch this build does not compile"))
                continue
            test = "__has_include_next" if word == "include_next" else "__has_include"
            text += [f"#if {test}({header})", f"#{word} {header}", "#endif"]
            lines_of[len(text) - 1] = (number, header)
        if not lines_of:
            return None
        folders = [f"-idirafter{folder}" for folder in self.toolkit_folders]
        return (name, path, lines_of), (name, arguments + folders, [(name, "\n".join(text) + "\n")], self.judged)

    def take(self, record, scratch=None):
        """Judges one unit's record; a scratch unit's lines count as those of its file, and a
        quoted include among them that the compiler did not open lands on no file."""
        directives, errors = record
        graph = {}  # (in the order of the directives, so that the chain named is the first one)
        for includer, _, _, landed in directives:
            if landed:
                graph.setdefault(includer, {})[landed] = None
        routes = self.toolkit_routes(graph)
        for includer, line, written, landed in directives:
            if scratch and includer == scratch[0]:
                includer, line = scratch[1], scratch[2].pop(line)[0]
            self.judge(includer, line, written, landed, routes)
        for path, line, text in errors:
            if scratch and path == scratch[0]:
                path, line = scratch[1], scratch[2].get(line, (0,))[0]
            self.findings.add((f"{self.shown(path)}:{line}", f"cannot be judged: {text}"))
        for number, header in scratch[2].values() if scratch else ():
            if header[0] == '"':
                self.findings.add((f"{self.shown(scratch[1])}:{number}", f"{header} lands on no file"))


def check(root, build=None, jobs=None):
    """The findings, as "place: text" lines."""
    root = Path(root)
    build = Path(build) if build else root / "build"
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
    try:
        from clang import cindex  # noqa: F401 (the workers use it)
    except ImportError as missing:
        raise SetupError("libclang's Python module is missing (Debian: python3-clang-14)") from missing
    checker = Check(root, build, arrows, toolkit)
    units = {}
    for source, arguments in compile_commands(build):
        if Path(source).is_relative_to(checker.src):
            units.setdefault(source, arguments)
    if not units:
        raise SetupError(f"{build}/compile_commands.json compiles no file of {checker.src}")

    # The real path of each file of src/ the compiler reads, and the name it was found by.
    files = {}
    for path in sorted(checker.src.rglob("*")):
        if path.is_file() and Path(path.name.removesuffix(".in")).suffix in KINDS and path.resolve().is_relative_to(checker.src):
            files.setdefault(path.resolve().as_posix(), path)
    with ProcessPoolExecutor(max_workers=jobs or os.cpu_count()) as pool:
        seen, unit_of = set(), dict(units)  # the lines the units showed; for a file, the flags of a unit that read it
        for arguments, record in zip(units.values(), pool.map(preprocess, [(source, arguments, [], checker.judged)
                                                                           for source, arguments in units.items()])):
            checker.take(record)
            for includer, line, _, landed in record[0]:
                seen.add((includer, line))
                if landed and landed.startswith(checker.judged[0]):
                    unit_of.setdefault(landed, arguments)
                    files.setdefault(landed, Path(landed))
        scratches = []
        for path, found_as in files.items():
            folder = checker.owner(path)[1]
            if folder not in arrows:
                checker.findings.add((checker.shown(found_as), f"its folder {folder} has no place among the layers"))
                continue
            lines = [entry for entry in directive_lines(Path(path).read_text(encoding="utf-8")) if (path, entry[0]) not in seen]
            if lines:
                scratches.append(checker.scratch(path, lines, unit_of.get(path) or neighbour(units, path, checker.src)))
        scratches = [scratch for scratch in scratches if scratch]
        for scratch, record in zip(scratches, pool.map(preprocess, [job for _, job in scratches])):
            checker.take(record, scratch[0])

    problems = [f"{place}: {text}" for place, text in sorted(checker.findings, key=order)]
    for folder in sorted(arrows):
        for below in sorted(arrows[folder] - {folder}):
            if (folder, below) not in checker.used:
                problems.append(f"{document}: the arrow {folder} → {below} is taken by no include")
    return problems


def neighbour(units, path, src):
    """The flags of a unit in the file's folder, or in the nearest folder above it."""
    folder = Path(path).parent
    while True:
        for source, arguments in units.items():
            if Path(source).parent == folder:
                return arguments
        if folder == src:
            return next(iter(units.values()))
        folder = folder.parent


def order(finding):
    """Findings by file, then by line number."""
    place, _ = finding
    name, _, line = place.rpartition(":")
    return (name, int(line)) if line.isdigit() else (place, 0)


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    build = Path(sys.argv[2]) if len(sys.argv) > 2 else None
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else None
    try:
        problems = check(root, build, jobs)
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
