"""scripts/check-layers.py on small trees: each case adds files (and arrows) to a tree that
passes, and names the findings the checker must give: none for a good include. Every tree has
its own compile_commands.json, written the way the build writes one: each .cpp of src/ (but the
Windows side's) with src/ and the generated headers on its include path, and the framework's
with the toolkit's folders too."""

import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
sys.modules["check_layers"] = check_layers  # (its workers find their function by the module's name)
spec.loader.exec_module(check_layers)

PACKAGES = "gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 x11 xcb epoxy xkbcommon fontconfig wayland-client"
TOOLKIT = f"<{PACKAGES}> only in framework"
TOOLKIT_FLAGS = subprocess.run(["pkg-config", "--cflags", *PACKAGES.split()], capture_output=True, text=True, check=True).stdout.split()
ARROWS = ["main → feature framework", "feature → framework", "framework → platform", "platform/linux → platform"]


class Link(str):
    """A symbolic link to this path (relative to the link's folder) instead of a file."""


# A tree in which every arrow is taken and nothing crosses a layer.
BASE = {
    "build/src/generated/main/version.hpp": "#pragma once\n",
    "src/main/main.cpp": '#include "feature/feature.hpp"\n#include "framework/app.hpp"\n#include "main/version.hpp"\n',
    "src/main/setup.hpp": "#pragma once\n",
    "src/feature/feature.hpp": '#pragma once\n#include "framework/app.hpp"\n',
    "src/framework/app.hpp": '#pragma once\n#include "platform/result.hpp"\n',
    "src/framework/window.cpp": '#include "framework/app.hpp"\n\n#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n',
    "src/platform/result.hpp": "#pragma once\n#include <string>\n",
    "src/platform/linux/process.cpp": '#include "platform/result.hpp"\n\n#include <unistd.h>\n',
}

SETUP = '#include "main/setup.hpp"\n'
OUT_OF_THE_BUILD = "#ifdef _WIN32\n{}#endif\n"

# (name, files added to BASE, arrows added to the block, what each finding must say)
CASES = [
    # Includes that climb out of their folder land where the compiler lands.
    ("angle path climbing into main", {"src/feature/a.cpp": "#include <framework/../main/setup.hpp>\n"}, [],
     ["src/feature/a.cpp:1: feature → main: #include <framework/../main/setup.hpp> (src/main/setup.hpp): no such arrow"]),
    ("quoted path climbing into main", {"src/feature/a.cpp": '#include "../main/setup.hpp"\n'}, [],
     ["src/feature/a.cpp:1: feature → main"]),
    ("quoted path climbing out of src", {"src/feature/a.cpp": '#include "../../docs/x.hpp"\n', "docs/x.hpp": ""}, [],
     ['src/feature/a.cpp:1: #include "../../docs/x.hpp" lands outside src/ (docs/x.hpp)']),
    ("quoted include of no file", {"src/feature/a.cpp": '#include "feature/gone.hpp"\n'}, [],
     ["src/feature/a.cpp:1: cannot be judged: 'feature/gone.hpp' file not found"]),
    ("a link is judged by the file it points to", {
        "src/feature/link.hpp": Link("../main/setup.hpp"), "src/feature/a.cpp": '#include "feature/link.hpp"\n'}, [],
     ["src/feature/a.cpp:1: feature → main: #include \"feature/link.hpp\" (src/main/setup.hpp)"]),
    # Every form of include the compiler reads, in every kind of file it reads.
    ("a header named by a macro, a line continued, #include_next and #import", {"src/feature/a.cpp": (
        '#define SETUP "main/setup.hpp"\n#include SETUP\n#include \\\n  "main/setup.hpp"\n'
        "#include_next <main/setup.hpp>\n#import \"main/setup.hpp\"\n")}, [],
     ["src/feature/a.cpp:2: feature → main: #include SETUP (src/main/setup.hpp)",
      'src/feature/a.cpp:3: feature → main: #include "main/setup.hpp"', "src/feature/a.cpp:5: feature → main",
      "src/feature/a.cpp:6: feature → main"]),
    ("every file kind the compiler reads, included or not", {
        **{f"src/feature/a{kind}": SETUP for kind in (".cc", ".ipp", ".inc", ".hh", ".inl", ".hxx", ".ixx", ".mm")},
        "src/feature/b.cpp": '#include "b.inl"\n', "src/feature/b.inl": SETUP},
     [], [f"src/feature/a{kind}:1: feature → main" for kind in (".cc", ".ipp", ".inc", ".hh", ".inl", ".hxx", ".ixx", ".mm")]
     + ["src/feature/b.inl:1: feature → main"]),
    ("an include of a header the unit already opened still takes its arrow", {
        "src/feature/a.cpp": '#include "framework/app.hpp"\n#include "platform/result.hpp"\n'}, ["feature → platform"], []),
    # What the preprocessor never reads is no include; a branch this build skips is read as text.
    ("#if 0 blocks, nested ones included", {"src/feature/a.cpp": (
        '#if 0\n#include "main/setup.hpp"\n#ifdef X\n#else\n#include "main/setup.hpp"\n#endif\n#endif\n'
        '#if 1\n#else\n#include "main/setup.hpp"\n#endif\n')}, [], []),
    ("#else of #if 0", {"src/feature/a.cpp": '#if 0\n#include "framework/app.hpp"\n#else\n#include "main/setup.hpp"\n#endif\n'},
     [], ["src/feature/a.cpp:4: feature → main"]),
    ("#elif of #if 0 and other conditionals", {"src/feature/a.cpp": (
        '#if 0\n#elif defined(X)\n#include "main/setup.hpp"\n#endif\n#ifdef Y\n#include "main/setup.hpp"\n#endif\n')},
     [], ["src/feature/a.cpp:3: feature → main", "src/feature/a.cpp:6: feature → main"]),
    ("a branch this build skips that names a header by a macro or lands on no file", {"src/feature/a.cpp": OUT_OF_THE_BUILD.format(
        '#define H "main/setup.hpp"\n#include H\n#include "feature/gone.hpp"\n#include <windows.h>\n')}, [],
     ["src/feature/a.cpp:3: #include H cannot be judged", 'src/feature/a.cpp:4: "feature/gone.hpp" lands on no file']),
    ("the Windows side, which this build never compiles", {"src/platform/win32/shell.cpp": (
        '#include "platform/result.hpp"\n#include <windows.h>\n#include <gdk/gdk.h>\n#include "framework/app.hpp"\n')},
     ["platform/win32 → platform"],
     ["src/platform/win32/shell.cpp:3: platform/win32 → the toolkit: #include <gdk/gdk.h>",
      "src/platform/win32/shell.cpp:4: platform/win32 → framework"]),
    ("comments", {"src/feature/a.cpp": (
        '/* a comment\n#include "main/setup.hpp"\n*/\n// #include "main/setup.hpp"\n'
        '  /* one line */ # include "framework/app.hpp" // and a tail\n')}, [], []),
    ("a comment opener inside a literal opens nothing", {"src/feature/a.cpp": (
        'const char* a = "/*";\nconst char b = \'"\';\nauto c = R"x(/*)x";\n#include "main/setup.hpp"\n// */\n')},
     [], ["src/feature/a.cpp:4: feature → main"]),
    ("a directive inside a raw string is text", {"src/feature/a.cpp": (
        'const char* a = R"x(\n#include "main/setup.hpp"\n)x";\nconst char* b = u8R"(\n  # include <X11/Xlib.h>\n)";\n')},
     [], []),
    # The toolkit is known by the file the compiler opened.
    ("the toolkit's headers in the system's own folder, outside the framework", {"src/feature/a.cpp": (
        "#include <X11/keysym.h>\n#include <xcb/xcb.h>\n#include <epoxy/gl.h>\n#include <xkbcommon/xkbcommon.h>\n"
        "#include <fontconfig/fontconfig.h>\n#include <wayland-client.h>\n")}, [],
     [f"src/feature/a.cpp:{line}: feature → the toolkit: #include <{header}>" for line, header in enumerate(
         ["X11/keysym.h", "xcb/xcb.h", "epoxy/gl.h", "xkbcommon/xkbcommon.h", "fontconfig/fontconfig.h", "wayland-client.h"], 1)]),
    ("the toolkit's headers in a branch this build skips", {"src/feature/a.cpp": OUT_OF_THE_BUILD.format(
        "#include <cairo.h>\n#include <pango/pango.h>\n#include <jsc/jsc.h>\n#include <hb.h>\n#include <gio/gio.h>\n")}, [],
     [f"src/feature/a.cpp:{line}: feature → the toolkit: #include <{header}>" for line, header in enumerate(
         ["cairo.h", "pango/pango.h", "jsc/jsc.h", "hb.h", "gio/gio.h"], 2)]),
    ("the toolkit in the platform", {"src/platform/linux/a.cpp": "#include <X11/Xlib.h>\n"}, [],
     ["src/platform/linux/a.cpp:1: platform/linux → the toolkit: #include <X11/Xlib.h> (/usr/include/X11/Xlib.h): "
      "the toolkit's headers only in framework"]),
    ("general libraries that only come with the toolkit's private requirements", {"src/platform/linux/a.cpp": (
        "#include <png.h>\n#include <libmount/libmount.h>\n#include <blkid/blkid.h>\n#include <zlib.h>\n")}, [], []),
    ("system headers that are not the toolkit's", {"src/feature/a.cpp": (
        "#include <curl/curl.h>\n#include <openssl/evp.h>\n#include <nlohmann/json.hpp>\n#include <asio.hpp>\n"
        "#include <brotli/decode.h>\n#include <sys/types.h>\n#include <vector>\n")}, [], []),
    ("the toolkit reached through a third-party header", {"src/feature/a.cpp": "#include <GL/glx.h>\n"}, [],
     ["src/feature/a.cpp:1: feature reaches the toolkit through /usr/include/GL/glx.h → /usr/include/X11/Xlib.h"]),
    ("framework headers that bring the toolkit, through a cycle of includes", {
        "src/framework/view.hpp": '#pragma once\n#include "core.hpp"\n#include <X11/Xlib.h>\n',
        "src/framework/core.hpp": '#pragma once\n#include "view.hpp"\n',
        "src/feature/a.cpp": '#include "feature/feature.hpp"\n#include "framework/view.hpp"\n#include "framework/core.hpp"\n'},
     [], ["src/feature/a.cpp:2: feature reaches the toolkit through src/framework/view.hpp → /usr/include/X11/Xlib.h",
          "src/feature/a.cpp:3: feature reaches the toolkit through src/framework/core.hpp → src/framework/view.hpp → "
          "/usr/include/X11/Xlib.h"]),
    # The block itself.
    ("an arrow no include takes", {}, ["feature → platform"], ["the arrow feature → platform is taken by no include"]),
    ("a loop among the arrows", {}, ["platform → main"], ["the arrows make a loop: feature → framework → platform → main → feature"]),
    ("a folder missing from the block", {"src/extra/a.cpp": "int a;\n"}, [], ["src/extra/a.cpp: its folder extra has no place"]),
    ("a folder alone on its line", {"src/extra/a.cpp": "int a;\n"}, ["extra"], []),
    # Good includes.
    ("same-folder quoted include", {"src/feature/a.cpp": '#include "feature.hpp"\n'}, [], []),
    ("a lower folder through angle brackets", {"src/feature/a.cpp": "#include <platform/result.hpp>\n"}, [], []),
    ("a generated header of the build folder, from its own folder and from below",
     {"src/main/a.cpp": '#include "main/version.hpp"\n', "src/feature/a.cpp": '#include "main/version.hpp"\n'},
     [], ['src/feature/a.cpp:1: feature → main: #include "main/version.hpp" (build/src/generated/main/version.hpp)']),
]


def make_tree(root, files, arrows):
    block = "\n".join(ARROWS + arrows + [TOOLKIT])
    files = {**BASE, **files, "docs/ARCHITECTURE.md": f"# The tree\n\n## Layers\nProse.\n\n```\n{block}\n```\n"}
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(text, Link):
            path.symlink_to(text)
        else:
            path.write_text(text, encoding="utf-8")
    commands = []
    for name in sorted(files):
        if name.startswith("src/") and name.endswith(".cpp") and "/win32/" not in name:
            flags = TOOLKIT_FLAGS if name.startswith("src/framework/") else []
            arguments = ["c++", f"-I{root}/src", f"-I{root}/build/src/generated", *flags, "-std=c++20", "-c", str(root / name)]
            commands.append({"directory": str(root / "build"), "arguments": arguments, "file": str(root / name)})
    (root / "build" / "compile_commands.json").write_text(json.dumps(commands), encoding="utf-8")


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, arrows, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                make_tree(root, files, arrows)
                findings = check_layers.check(root, root / "build", 2)
                for want in expected:
                    self.assertTrue(any(want in finding for finding in findings), f"{want!r} not in {findings}")
                self.assertEqual(len(findings), len(expected), findings)

    def test_without_its_tools_the_check_stops_clearly(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            make_tree(root, {}, [])
            with self.subTest("pkg-config"), mock.patch.dict(os.environ, {"PATH": str(root / "no-bin")}):
                check_layers.toolkit_of.cache_clear()
                with self.assertRaisesRegex(check_layers.SetupError, "pkg-config is not installed"):
                    check_layers.check(root, root / "build", 2)
            check_layers.toolkit_of.cache_clear()
            with self.subTest("libclang"), mock.patch.dict(sys.modules, {"clang": None}):
                with self.assertRaisesRegex(check_layers.SetupError, "python3-clang-14"):
                    check_layers.check(root, root / "build", 2)
            (root / "build" / "compile_commands.json").unlink()
            with self.subTest("compile_commands.json"):
                with self.assertRaisesRegex(check_layers.SetupError, "compile_commands.json is missing"):
                    check_layers.check(root, root / "build", 2)


if __name__ == "__main__":
    unittest.main()
