#!/usr/bin/env python3
"""Fails when an #include of the product crosses its layers the wrong way.

    python3 scripts/check-layers.py [SOURCE_ROOT [BUILD_DIR [JOBS]]]

The arrows between the folders of src/ are written once, in the fenced block under
"## Layers" of docs/ARCHITECTURE.md: each line "folder → folder folder …" lets the first
folder include the others, and through them whatever they may include; a folder always
includes itself, and one alone on its line includes nothing else. The line
"<package package …> only in folder" names the pkg-config packages of the desktop toolkit:
their headers, and those of the packages they require publicly, stay in that folder. Every
library compiles with the whole src/ as its include path, and many of the toolkit's headers
sit in the system's own include folder, so the compiler would notice neither an include back
up nor one of those; this does.

The compiler's own record decides. Each translation unit of src/ in the build's
compile_commands.json (BUILD_DIR, by default SOURCE_ROOT/build) is preprocessed by libclang
with its own flags, keeping the detailed preprocessing record: every #include, #include_next
and #import of every live branch of every file it reads, with the file the directive resolves
to, even when that file was already opened and is not read again. The headers its command
forces in (-include, -imacros, a precompiled header) are includes of the unit's own file, and
the precompiled header that the build generates is part of the unit. A file of src/ belongs to
its folder (a link to the folder it points to), a generated header of the build to the folder
its path names under generated/; a header is the toolkit's when the Debian package that ships
one of the toolkit's pkg-config files ships it. An include from outside the toolkit's folder
that reaches the toolkit through a header of that folder or a third-party header is named with
its chain, and so is one that reaches a file of src/ back through headers outside src/. Lines
the record does not show (branches and files the build does not compile, such as
src/platform/win32/ or an "#ifdef _WIN32") are found by reading the text (as bytes, or as
UTF-16 when its byte order mark says so), outside comments, raw strings and dead branches, and
resolved by libclang with the flags of a unit that reads the file (or of one in its folder, or
the nearest above), the toolkit's folders searched last. A branch is dead when its condition is
false in every build: "#if 0", the "#else" of "#if 1", or a quoted __has_include that this
build's compiler finds false (every other condition may go either way in some build). A line that
cannot be judged and a file that cannot be read are findings, and so is an arrow of the block
that no include takes.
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
from typing import NamedTuple, Optional

ARROW = re.compile(r"^(\S+)(?:\s*→\s*(.+))?$")
ONLY_IN = re.compile(r"^<([^>]+)>\s+only in\s+(\S+)$")
DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(.*)$")
RAW_STRING = re.compile(r'(?:u8|[uUL])?R"([^()\\\s]{0,16})\(')
INCLUDES = {"include", "include_next", "import"}
# The tokens of a condition: a __has_include test whole, the logical operators, parentheses,
# the operators below them, and runs of anything else.
CONDITION_TOKEN = re.compile(r'__has_include(?:_next)?\s*\(\s*(?:<[^>]*>|"[^"]*")\s*\)|&&|\|\||!=|[()!?:,]|[^\s()!&|?:,]+|\S')
NUMBER = re.compile(r"(?:0[xX]([0-9a-fA-F]+)|(\d+))[uUlL]*")
# What goes through the C preprocessor: C, C++ and Objective-C++ sources and headers, module
# interfaces, and the Windows resource scripts; a ".in" template is read as what it becomes.
KINDS = {".c", ".cc", ".cpp", ".cxx", ".c++", ".cppm", ".ixx", ".m", ".mm", ".rc",
         ".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tpp", ".txx"}
# Every unit begins with this header of the check's own: the headers its command forces in, in
# the order the compiler takes them, then the opening of one function whose body the parser
# skips, so that the whole unit becomes that body. The preprocessor still reads every token, so
# the record is the same, at a quarter of the time; and a precompiled header beside a forced
# one (which libclang cannot load when GCC made it) is never looked for.
PRELUDE = "/check-layers/prelude.h"
SKIPPED_BODY = "void pelmox_check_layers_body() {\n"
NO_FILE = "/check-layers/no-file.h"  # what a scratch includes where a quoted header lands on no file
SCRATCH = ".check-layers.cpp"  # the lines of a file no unit showed go through the compiler as this
# Flags dropped with the word after them (outputs, dependency files, a precompiled header's AST).
DROPPED = {"-o", "-MF", "-MT", "-MQ", "-include-pch"}
FORCING = {"-include": "-include", "--include": "-include", "-imacros": "-imacros", "--imacros": "-imacros"}


class SetupError(Exception):
    """The check cannot run here (no pkg-config, no libclang, no build): a clear failure, not a pass."""


class Forced(NamedTuple):
    """A header that a compile command forces into its unit."""
    written: str  # as the command names it: "-include pch.hxx"
    header: str  # the name the prelude includes: the file in the command's folder, or the name searched for


class Job(NamedTuple):
    """One translation unit for libclang."""
    source: str
    arguments: list
    forced: tuple  # of Forced
    unsaved: list  # (name, bytes) of files that are not on disk
    judged: tuple  # the folders whose includers' directives are read as written


class Directive(NamedTuple):
    """One include directive of a unit's record."""
    includer: str  # real path of the file it stands in
    line: Optional[int]  # (None for a header the command forces in)
    written: str  # the directive as written ("" for an includer outside the folders judged)
    landed: Optional[str]  # real path of the file it lands on, or None


class Diagnostic(NamedTuple):
    """An error of the compiler in one unit."""
    path: str
    line: Optional[int]
    text: str


class Record(NamedTuple):
    """What libclang saw of one unit."""
    directives: list  # of Directive
    errors: list  # of Diagnostic


class TextInclude(NamedTuple):
    """An include directive found by reading a file's text."""
    number: int  # its line
    word: str  # include, include_next or import
    header: str  # as written
    live: str  # a preprocessor expression, true when some build reads the line ("1" for every one)


class ScratchLine(NamedTuple):
    """What one line of a scratch unit stands for."""
    number: int  # the line of the file
    header: str
    role: str  # "include" (the file's own directive), "no file" (a quoted header lands on none) or "test"


class Scratch(NamedTuple):
    """The lines of a file that no unit showed, as a unit of their own."""
    name: str  # beside the file, so that a quoted name resolves as it does from the file
    path: str  # the file
    lines: dict  # line of the scratch → ScratchLine
    job: Job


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


def source_text(path):
    """The file's text as the compiler reads it: its bytes (those that are no UTF-8 kept as they
    are, so that a name written back names the same file), or UTF-16 when it begins with that
    byte order mark, as a Windows resource script often does; line breaks as "\\n"."""
    data = Path(path).read_bytes()
    if data.startswith((b"\xff\xfe", b"\xfe\xff")):
        text = data.decode("utf-16")
    else:
        text = data.removeprefix(b"\xef\xbb\xbf").decode("utf-8", "surrogateescape")
    return text.replace("\r\n", "\n").replace("\r", "\n")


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


def both(a, b):
    return "0" if "0" in (a, b) else b if a == "1" else a if b == "1" else f"({a}) && ({b})"


def either(a, b):
    return "1" if "1" in (a, b) else b if a == "0" else a if b == "0" else f"({a}) || ({b})"


def negated(a):
    return {"1": "0", "0": "1"}.get(a, f"!({a})")


UNKNOWN = ("1", "0")  # a condition some build may find true and some false


def condition(tokens):
    """Whether a condition holds in some build, and whether in every build, as preprocessor
    expressions of "1", "0" and the quoted __has_include tests, which this build's compiler
    answers. A header in angle brackets may be there on another system and missing on this one,
    and a macro may be defined in another build, so anything else may go either way."""
    depth, splits = 0, {"||": [], "&&": []}
    for i, token in enumerate(tokens):
        depth += {"(": 1, ")": -1}.get(token, 0)
        if depth < 0 or (depth == 0 and token in ("?", ":", ",")):  # (below || in precedence, or broken)
            return UNKNOWN
        if depth == 0 and token in splits:
            splits[token].append(i)
    if depth != 0 or not tokens:
        return UNKNOWN
    for operator, join in (("||", either), ("&&", both)):
        if splits[operator]:
            bounds = [-1, *splits[operator], len(tokens)]
            parts = [condition(tokens[a + 1 : b]) for a, b in zip(bounds, bounds[1:])]
            return (functools.reduce(join, (may for may, _ in parts)), functools.reduce(join, (true for _, true in parts)))
    if tokens[0] == "!":
        may, true = condition(tokens[1:])
        return negated(true), negated(may)
    if tokens[0] == "(" and closes_at_end(tokens):
        return condition(tokens[1:-1])
    if len(tokens) == 1 and (number := NUMBER.fullmatch(tokens[0])):
        zero = not (number.group(1) or number.group(2)).strip("0")
        return ("0", "0") if zero else ("1", "1")
    if len(tokens) == 1 and tokens[0].startswith("__has_include") and tokens[0].endswith('")'):
        return tokens[0], tokens[0]
    return UNKNOWN


def closes_at_end(tokens):
    """Whether the parenthesis that opens the tokens is the one that closes them."""
    depth = 0
    for i, token in enumerate(tokens):
        depth += {"(": 1, ")": -1}.get(token, 0)
        if depth == 0:
            return i == len(tokens) - 1
    return False


def directive_lines(text):
    """Each #include, #include_next and #import outside comments, raw strings and dead branches,
    with the condition under which some build reads it; lines joined by a backslash count as the
    first."""
    starts, logical, number = [], [], 1
    for line in text.split("\n"):
        if logical and logical[-1].endswith("\\"):
            logical[-1] = logical[-1][:-1] + line
        else:
            starts.append(number)
            logical.append(line)
        number += 1
    # A frame per open #if: when its current branch is read, and when one before it surely was.
    found, stack = [], []
    for start, line in zip(starts, without_comments("\n".join(logical)).split("\n")):
        directive = DIRECTIVE.match(line)
        if not directive:
            continue
        word, rest = directive.group(1), directive.group(2).strip()
        test = condition(CONDITION_TOKEN.findall(rest)) if word in ("if", "elif") else UNKNOWN
        if word in ("if", "ifdef", "ifndef"):
            stack.append({"live": test[0], "taken": test[1]})
        elif word in ("elif", "elifdef", "elifndef") and stack:
            frame = stack[-1]
            frame["live"], frame["taken"] = both(negated(frame["taken"]), test[0]), either(frame["taken"], test[1])
        elif word == "else" and stack:
            frame = stack[-1]
            frame["live"], frame["taken"] = negated(frame["taken"]), "1"
        elif word == "endif" and stack:
            stack.pop()
        elif word in INCLUDES and rest:
            live = functools.reduce(both, (frame["live"] for frame in stack), "1")
            if live != "0":
                found.append(TextInclude(start, word, rest, live))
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
    """(real path of the file, libclang's arguments without the file and the forced headers, the
    headers the command forces in) of each entry."""
    database = build / "compile_commands.json"
    if not database.is_file():
        raise SetupError(f"{database} is missing: configure the build first (CMakeLists.txt sets CMAKE_EXPORT_COMPILE_COMMANDS)")
    entries = []
    try:
        for entry in json.loads(database.read_text(encoding="utf-8")):
            directory = entry["directory"]
            words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            source = os.path.realpath(os.path.join(directory, entry["file"]))
            entries.append((source, *command_of(directory, words[1:], source)))
    except (OSError, UnicodeDecodeError, ValueError, TypeError, KeyError, IndexError) as error:
        reason = f"no {error}" if isinstance(error, KeyError) else str(error)
        raise SetupError(f"{database} cannot be read as a list of compile commands ({reason}): configure the build again") from error
    return entries


def command_of(directory, words, source):
    """libclang's arguments and the forced headers (-imacros first, as the compiler takes them)
    of one compile command; "-Xclang -include -Xclang x" (clang's own form) counts as "-include x"."""
    arguments, forced, i = [f"-working-directory={directory}"], [], 0
    while i < len(words):
        word = words[i]
        passed = words[i + 1] if word == "-Xclang" and words[i + 2 : i + 3] == ["-Xclang"] and i + 3 < len(words) else None
        if passed in DROPPED or passed in FORCING:
            flag, value, i = FORCING.get(passed, passed), words[i + 3], i + 4
        elif word in DROPPED or word in FORCING:
            flag, value, i = FORCING.get(word, word), (words[i + 1 : i + 2] or [""])[0], i + 2
        elif word.startswith(("--include=", "--imacros=")):
            (flag, value), i = word[1:].split("=", 1), i + 1
        elif word.startswith(("-include", "-imacros")) and not word.startswith("-include-"):
            flag, value, i = word[:8], word[8:], i + 1
        else:
            if word not in ("-c", "-MD", "-MMD") and os.path.realpath(os.path.join(directory, word)) != source:
                arguments.append(word)
            i += 1
            continue
        if flag in ("-include", "-imacros"):
            # (the compiler looks in its working folder first, then where a quoted name is searched)
            named = os.path.join(directory, value)
            forced.append(Forced(f"{flag} {value}", named if os.path.isfile(named) else value))
    forced.sort(key=lambda header: not header.written.startswith("-imacros"))
    return arguments, tuple(forced)


@functools.cache
def real(name):
    return os.path.realpath(name)


def preprocess(job):
    """The record of one translation unit. The directive's text is taken only for includers under
    one of the folders judged."""
    from clang import cindex

    prelude = "".join(f'#include "{forced.header}"\n' for forced in job.forced) + SKIPPED_BODY
    try:
        unit = cindex.Index.create().parse(
            job.source,
            [*job.arguments, "-include", PRELUDE],
            unsaved_files=[(PRELUDE, prelude), (NO_FILE, ""), *job.unsaved],
            options=cindex.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD
            | cindex.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES
            | cindex.TranslationUnit.PARSE_INCOMPLETE,
        )
    except cindex.TranslationUnitLoadError:
        return Record([], [Diagnostic(job.source, None, "libclang cannot read the unit with its compile command")])
    texts, directives = dict(job.unsaved), []
    for cursor in unit.cursor.get_children():
        if cursor.kind != cindex.CursorKind.INCLUSION_DIRECTIVE or not cursor.location.file:
            continue
        includer, written = real(cursor.location.file.name), ""
        if includer.startswith(job.judged):
            if includer not in texts:
                texts[includer] = Path(includer).read_bytes()
            spelled = texts[includer][cursor.extent.start.offset : cursor.extent.end.offset].decode("utf-8", "replace")
            written = " ".join(spelled.replace("\\\n", " ").split())
        try:
            landed = cursor.get_included_file()
        except AssertionError:  # (the binding's way of saying the directive found no file)
            landed = None
        directives.append(Directive(includer, cursor.location.line, written, real(landed.name) if landed else None))
    errors = [
        Diagnostic(real(d.location.file.name) if d.location.file else job.source, d.location.line, d.spelling)
        for d in unit.diagnostics
        if d.severity >= cindex.Diagnostic.Error
    ]
    return Record(directives, errors)


class Paths(NamedTuple):
    """The includes of one unit, and the ways through them that leave a folder's own files."""
    graph: dict  # includer → the files it includes (in the order of the directives)
    to_toolkit: dict  # a file that reaches the toolkit through its folder's files and third-party headers → the next file
    bridges: set  # the files outside src/ that reach a file of src/ back through files outside src/ only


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

    def place(self, path, line):
        return f"{self.shown(path)}:{line}" if line else self.shown(path)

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

    def ours(self, name):
        return self.owner(name)[0] in ("src", "generated")

    def paths(self, directives):
        graph, before = {}, {}
        for includer, _, _, landed in directives:
            if landed:
                graph.setdefault(includer, {})[landed] = None
                before.setdefault(landed, {})[includer] = None
        return Paths(graph, self.toolkit_routes(before), self.bridges(before))

    def toolkit_routes(self, before):
        """For each file of the unit from which the toolkit is reached through the toolkit
        folder's own files and third-party headers only: the next file on the shortest way."""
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

    def bridges(self, before):
        """The files outside src/ from which a file of src/ is reached through such files only."""
        found, todo = set(), [path for path in before if self.ours(path)]
        while todo:
            for includer in before.get(todo.pop(), ()):
                if self.owner(includer)[0] in ("system", "outside") and includer not in found:
                    found.add(includer)
                    todo.append(includer)
        return found

    def chains_back(self, start, paths):
        """Each file of src/ that the bridge `start` reaches through bridges only, as the shortest
        chain of includes from `start` to it."""
        came_from, todo, ends = {start: None}, [start], []
        for path in todo:
            for target in paths.graph.get(path, ()):
                if target not in came_from:
                    came_from[target] = path
                    if self.ours(target):
                        ends.append(target)
                    elif target in paths.bridges:
                        todo.append(target)
        chains = []
        for end in ends:
            chain = [end]
            while came_from[chain[-1]]:
                chain.append(came_from[chain[-1]])
            chains.append(chain[::-1])
        return chains

    def arrow(self, place, folder, below, written, landing):
        """Notes the arrow an include takes; False when it is no arrow of the block."""
        if below not in self.arrows:
            self.findings.add((place, f"{folder} → {below}: {written}: a folder without a layer"))
            return False
        self.used.add((folder, below))
        if below not in self.reach.get(folder, {folder}):
            self.findings.add((place, f"{folder} → {below}: {written} ({landing}): no such arrow"))
            return False
        return True

    def judge(self, directive, paths, folder=None):
        """The findings of one include of a file of src/ (or a generated header), or of one that
        counts as an include of `folder`."""
        includer, line, written, landed = directive
        kind, own = self.owner(includer)
        if folder is None and kind not in ("src", "generated"):
            return
        folder = folder or own
        if landed is None:  # (the compiler's own error says so, and that it stopped there)
            return
        place = self.place(includer, line)
        where, below = self.owner(landed)
        if where == "outside":
            self.findings.add((place, f"{written} lands outside src/ ({self.shown(landed)})"))
        elif where == "toolkit" and folder != self.toolkit_folder:
            self.findings.add((place, f"{folder} → the toolkit: {written} ({self.shown(landed)}): "
                                      f"the toolkit's headers only in {self.toolkit_folder}"))
        elif where in ("src", "generated") and not self.arrow(place, folder, below, written, self.shown(landed)):
            return
        if folder != self.toolkit_folder and landed in paths.to_toolkit and (where == "system" or below == self.toolkit_folder):
            chain = [landed]
            while chain[-1] in paths.to_toolkit:
                chain.append(paths.to_toolkit[chain[-1]])
            through = " → ".join(self.shown(path) for path in chain)
            self.findings.add((place, f"{folder} reaches the toolkit through {through}: "
                                      f"the toolkit's headers only in {self.toolkit_folder}"))
        if landed in paths.bridges:
            for chain in self.chains_back(landed, paths):
                through = " → ".join(self.shown(path) for path in chain)
                self.arrow(place, folder, self.owner(chain[-1])[1], written, f"through {through}")

    def take_unit(self, job, record):
        """Judges one unit's record. A header its command forces in is an include of the unit's
        own file; one that the build made outside generated/ (a precompiled header's) is part of
        the unit, and its includes are the unit's."""
        directives, part = [], set()
        for directive in record.directives:
            if directive.includer == PRELUDE:
                forced = job.forced[directive.line - 1]
                directive = directive._replace(includer=job.source, line=None, written=forced.written)
                if directive.landed and Path(directive.landed).is_relative_to(self.build) and not self.ours(directive.landed):
                    part.add(directive.landed)
            directives.append(directive)
        paths, folder = self.paths(directives), self.owner(job.source)[1]
        for directive in directives:
            if directive.includer == job.source and directive.line is None and directive.landed in part:
                continue  # (the unit's own part)
            self.judge(directive, paths, folder if directive.includer in part else None)
        for error in record.errors:
            place = self.place(job.source, None) if error.path == PRELUDE else self.place(error.path, error.line)
            self.findings.add((place, f"cannot be judged: {error.text}"))

    def scratch(self, path, includes, arguments):
        """The lines of a file that no unit showed, as a unit of their own that the compiler
        resolves with the flags given and the toolkit's folders searched last. Each stands under
        the condition that some build reads it, and behind __has_include, so that a header of
        another system ends nothing; a quoted one that lands on no file includes NO_FILE instead.
        None when no line is left."""
        name, text, lines = f"{path}{SCRATCH}", [], {}
        for include in includes:
            header = include.header
            if header[0] not in "<\"":
                self.findings.add((self.place(path, include.number), f"#{include.word} {header} cannot be judged: "
                                   "a header named by a macro, in a branch this build does not compile"))
                continue
            test = "__has_include_next" if include.word == "include_next" else "__has_include"
            block = [("test", f"#if {test}({header})"), ("include", f"#{include.word} {header}")]
            if header[0] == '"':
                block += [("test", "#else"), ("no file", f'#include "{NO_FILE}"')]
            block.append(("test", "#endif"))
            if include.live != "1":
                block = [("test", f"#if {include.live}"), *block, ("test", "#endif")]
            for role, line in block:
                text.append(line)
                lines[len(text)] = ScratchLine(include.number, header, role)
        if not lines:
            return None
        folders = [f"-idirafter{folder}" for folder in self.toolkit_folders]
        unsaved = [(name, ("\n".join(text) + "\n").encode("utf-8", "surrogateescape"))]
        return Scratch(name, path, lines, Job(name, arguments + folders, (), unsaved, self.judged))

    def take_scratch(self, scratch, record):
        """Judges a scratch unit's record: its lines count as those of its file."""
        directives = []
        for directive in record.directives:
            if directive.includer == scratch.name:
                line = scratch.lines[directive.line]
                if line.role == "no file":
                    self.findings.add((self.place(scratch.path, line.number), f"{line.header} lands on no file"))
                    continue
                directive = directive._replace(includer=scratch.path, line=line.number)
            directives.append(directive)
        paths = self.paths(directives)
        for directive in directives:
            self.judge(directive, paths)
        for error in record.errors:
            path, line = error.path, error.line
            if path == scratch.name:
                path, line = scratch.path, scratch.lines[line].number if line in scratch.lines else None
            self.findings.add((self.place(path, line), f"cannot be judged: {error.text}"))

    def units(self):
        """Each translation unit of src/: its arguments and the headers its command forces in."""
        units = {}
        for source, arguments, forced in compile_commands(self.build):
            if Path(source).is_relative_to(self.src):
                units.setdefault(source, (arguments, forced))
        if not units:
            raise SetupError(f"{self.build}/compile_commands.json compiles no file of {self.src}")
        return units

    def record_pass(self, pool, units):
        """Judges the record of every unit. The lines the records showed, and for each file of
        src/ that a unit read, that unit's arguments."""
        jobs = [Job(source, arguments, forced, [], self.judged) for source, (arguments, forced) in units.items()]
        seen, arguments_of = set(), {job.source: job.arguments for job in jobs}
        for job, record in zip(jobs, pool.map(preprocess, jobs)):
            self.take_unit(job, record)
            for directive in record.directives:
                seen.add((directive.includer, directive.line))
                if directive.landed and directive.landed.startswith(self.judged[0]):
                    arguments_of.setdefault(directive.landed, job.arguments)
        return seen, arguments_of

    def text_pass(self, pool, units, seen, arguments_of):
        """Reads every file of src/ that the compiler reads, and judges the lines no record showed."""
        files = {}  # the real path of each file, and the name it was found by
        for path in sorted(self.src.rglob("*")):
            if path.is_file() and Path(path.name.removesuffix(".in")).suffix in KINDS and path.resolve().is_relative_to(self.src):
                files.setdefault(path.resolve().as_posix(), path)
        for path in arguments_of:
            files.setdefault(path, Path(path))
        scratches = []
        for path, found_as in files.items():
            folder = self.owner(path)[1]
            if folder not in self.arrows:
                self.findings.add((self.shown(found_as), f"its folder {folder} has no place among the layers"))
                continue
            try:
                text = source_text(path)
            except OSError as error:
                self.findings.add((self.shown(found_as), f"cannot be read: {error.strerror}"))
                continue
            except UnicodeDecodeError as error:
                self.findings.add((self.shown(found_as), f"cannot be read: UTF-16 by its byte order mark, "
                                                         f"but {error.reason} at byte {error.start}"))
                continue
            includes = [include for include in directive_lines(text) if (path, include.number) not in seen]
            if includes and (scratch := self.scratch(path, includes, arguments_of.get(path) or neighbour(units, path, self.src))):
                scratches.append(scratch)
        for scratch, record in zip(scratches, pool.map(preprocess, [scratch.job for scratch in scratches])):
            self.take_scratch(scratch, record)

    def problems(self, document):
        """The findings, as "place: text" lines, then the arrows no include takes."""
        problems = [f"{place}: {text}" for place, text in sorted(self.findings, key=order)]
        for folder in sorted(self.arrows):
            for below in sorted(self.arrows[folder] - {folder}):
                if (folder, below) not in self.used:
                    problems.append(f"{document}: the arrow {folder} → {below} is taken by no include")
        return problems


def rules_in(document):
    """The arrows and the toolkit rule that the document writes, or an error text."""
    block = layers_block(document.read_text(encoding="utf-8"))
    if not block:
        return None, None, "no fenced block of arrows under '## Layers'"
    arrows, toolkit, error = read_rules(block)
    if error:
        return None, None, error
    loop = loop_of(arrows)
    if loop:
        return None, None, f"the arrows make a loop: {' → '.join(loop)}"
    return arrows, toolkit, None


def check(root, build=None, jobs=None):
    """The findings, as "place: text" lines."""
    root = Path(root)
    build = Path(build) if build else root / "build"
    document = root / "docs" / "ARCHITECTURE.md"
    arrows, toolkit, error = rules_in(document)
    if error:
        return [f"{document}: {error}"]
    try:
        from clang import cindex  # noqa: F401 (the workers use it)
    except ImportError as missing:
        raise SetupError("libclang's Python module is missing (Debian: python3-clang-14)") from missing
    checker = Check(root, build, arrows, toolkit)
    units = checker.units()
    with ProcessPoolExecutor(max_workers=jobs or os.cpu_count()) as pool:
        seen, arguments_of = checker.record_pass(pool, units)
        checker.text_pass(pool, units, seen, arguments_of)
    return checker.problems(document)


def neighbour(units, path, src):
    """The arguments of a unit in the file's folder, or in the nearest folder above it."""
    folder = Path(path).parent
    while True:
        for source, (arguments, _) in units.items():
            if Path(source).parent == folder:
                return arguments
        if folder == src:
            return next(iter(units.values()))[0]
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
