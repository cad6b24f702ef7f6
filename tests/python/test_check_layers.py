"""scripts/check-layers.py on small trees: each case adds files (and arrows) to a tree that
passes, and names the findings the checker must give: none for a good include."""

import importlib.util
import os
import shutil
import tempfile
import unittest
from pathlib import Path
from unittest import mock

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

TOOLKIT = "<gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 x11> only in framework"
ARROWS = ["main → feature framework", "feature → framework", "framework → platform", "platform/linux → platform"]

# A tree in which every arrow is taken and nothing crosses a layer.
BASE = {
    "src/CMakeLists.txt": "configure_file(version.hpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/main/version.hpp @ONLY)\n",
    "src/main/main.cpp": '#include "feature/feature.hpp"\n#include "framework/app.hpp"\n#include "main/version.hpp"\n',
    "src/main/setup.hpp": "#pragma once\n",
    "src/feature/feature.hpp": '#pragma once\n#include "framework/app.hpp"\n',
    "src/framework/app.hpp": '#pragma once\n#include "platform/result.hpp"\n',
    "src/framework/window.cpp": '#include "framework/app.hpp"\n\n#include <gtk/gtk.h>\n#include <X11/Xlib.h>\n',
    "src/platform/result.hpp": "#pragma once\n#include <string>\n",
    "src/platform/linux/process.cpp": '#include "platform/result.hpp"\n\n#include <unistd.h>\n',
}

# (name, files added to BASE, arrows added to the block, what each finding must say)
CASES = [
    # Includes that climb out of their folder land where the compiler lands.
    ("angle path climbing into main", {"src/feature/a.cpp": "#include <framework/../main/setup.hpp>\n"}, [],
     ["src/feature/a.cpp:1: feature → main"]),
    ("quoted path climbing into main", {"src/feature/a.cpp": '#include "../main/setup.hpp"\n'}, [],
     ["src/feature/a.cpp:1: feature → main"]),
    ("quoted path climbing out of src", {"src/feature/a.cpp": '#include "../../docs/x.hpp"\n', "docs/x.hpp": ""}, [],
     ["src/feature/a.cpp:1: \"../../docs/x.hpp\" lands outside src/"]),
    ("quoted include of no file", {"src/feature/a.cpp": '#include "feature/gone.hpp"\n'}, [],
     ["src/feature/a.cpp:1: \"feature/gone.hpp\" lands on no file"]),
    # What the preprocessor never reads is no include; what it reads is.
    ("#if 0 blocks, nested ones included", {"src/feature/a.cpp": (
        '#if 0\n#include "main/setup.hpp"\n#ifdef X\n#else\n#include "main/setup.hpp"\n#endif\n#endif\n'
        '#if 1\n#else\n#include "main/setup.hpp"\n#endif\n')}, [], []),
    ("#else of #if 0", {"src/feature/a.cpp": '#if 0\n#include "framework/app.hpp"\n#else\n#include "main/setup.hpp"\n#endif\n'},
     [], ["src/feature/a.cpp:4: feature → main"]),
    ("#elif of #if 0 and other conditionals", {"src/feature/a.cpp": (
        '#if 0\n#elif defined(X)\n#include "main/setup.hpp"\n#endif\n#ifdef Y\n#include "main/setup.hpp"\n#endif\n')},
     [], ["src/feature/a.cpp:3: feature → main", "src/feature/a.cpp:6: feature → main"]),
    ("comments", {"src/feature/a.cpp": (
        '/* a comment\n#include "main/setup.hpp"\n*/\n// #include "main/setup.hpp"\n'
        '  /* one line */ # include "framework/app.hpp" // and a tail\n')}, [], []),
    ("a comment opener inside a literal opens nothing", {"src/feature/a.cpp": (
        'const char* a = "/*";\nconst char b = \'"\';\nauto c = R"x(/*)x";\n#include "main/setup.hpp"\n// */\n')},
     [], ["src/feature/a.cpp:4: feature → main"]),
    ("every C++ file kind is read", {
        "src/feature/a.cc": '#include "main/setup.hpp"\n',
        "src/feature/a.ipp": '#include "main/setup.hpp"\n',
        "src/feature/a.inc": '#include "main/setup.hpp"\n',
        "src/feature/a.hh": '#include "main/setup.hpp"\n'},
     [], ["src/feature/a.cc:1: feature → main", "src/feature/a.hh:1: feature → main",
          "src/feature/a.inc:1: feature → main", "src/feature/a.ipp:1: feature → main"]),
    # The toolkit is known by where its headers land, not by a list of names.
    ("the toolkit's headers outside the framework", {"src/feature/a.cpp": (
        "#include <cairo.h>\n#include <pango/pango.h>\n#include <xcb/xcb.h>\n#include <X11/keysym.h>\n"
        "#include <jsc/jsc.h>\n#include <hb.h>\n")}, [],
     ["a.cpp:1: feature → <cairo.h>", "a.cpp:2: feature → <pango/pango.h>", "a.cpp:3: feature → <xcb/xcb.h>",
      "a.cpp:4: feature → <X11/keysym.h>", "a.cpp:5: feature → <jsc/jsc.h>", "a.cpp:6: feature → <hb.h>"]),
    ("the toolkit in the platform", {"src/platform/linux/a.cpp": "#include <gio/gio.h>\n"}, [],
     ["src/platform/linux/a.cpp:1: platform/linux → <gio/gio.h>: the toolkit's headers only in framework"]),
    ("system headers that are not the toolkit's", {"src/feature/a.cpp": (
        "#include <curl/curl.h>\n#include <openssl/evp.h>\n#include <nlohmann/json.hpp>\n#include <asio.hpp>\n"
        "#include <brotli/decode.h>\n#include <sys/types.h>\n#include <vector>\n")}, [], []),
    ("framework headers that bring the toolkit, through a cycle of includes", {
        "src/framework/view.hpp": '#pragma once\n#include "core.hpp"\n#include <gtk/gtk.h>\n',
        "src/framework/core.hpp": '#pragma once\n#include "view.hpp"\n',
        "src/feature/a.cpp": '#include "feature/feature.hpp"\n#include "framework/view.hpp"\n#include "framework/core.hpp"\n'},
     [], ["src/feature/a.cpp:2: feature reaches the toolkit through framework/view.hpp → <gtk/gtk.h>",
          "src/feature/a.cpp:3: feature reaches the toolkit through framework/core.hpp → framework/view.hpp → <gtk/gtk.h>"]),
    # The block itself.
    ("an arrow no include takes", {}, ["feature → platform"], ["the arrow feature → platform is taken by no include"]),
    ("a loop among the arrows", {}, ["platform → main"], ["the arrows make a loop: feature → framework → platform → main → feature"]),
    ("a folder missing from the block", {"src/extra/a.cpp": "int a;\n"}, [], ["src/extra/a.cpp: its folder extra has no place"]),
    # Good includes.
    ("same-folder quoted include", {"src/feature/a.cpp": '#include "feature.hpp"\n'}, [], []),
    ("a lower folder through angle brackets", {"src/feature/a.cpp": "#include <platform/result.hpp>\n"}, [], []),
    ("a generated header of the build folder, from its own folder and from below",
     {"src/main/a.cpp": '#include "main/version.hpp"\n', "src/feature/a.cpp": '#include "main/version.hpp"\n'},
     [], ['src/feature/a.cpp:1: feature → main ("main/version.hpp")']),
]


def make_tree(root, files, arrows):
    block = "\n".join(ARROWS + arrows + [TOOLKIT])
    files = {**BASE, **files, "docs/ARCHITECTURE.md": f"# The tree\n\n## Layers\nProse.\n\n```\n{block}\n```\n"}
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, files, arrows, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                make_tree(root, files, arrows)
                findings = check_layers.check(root)
                for want in expected:
                    self.assertTrue(any(want in finding for finding in findings), f"{want!r} not in {findings}")
                self.assertEqual(len(findings), len(expected), findings)

    def test_without_pkg_config_the_check_fails_clearly(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            make_tree(root, {}, [])
            bin_folder = root / "bin"
            bin_folder.mkdir()
            compiler = os.environ.get("CXX", "c++")
            (bin_folder / compiler).symlink_to(shutil.which(compiler))
            check_layers.toolkit_of.cache_clear()
            with mock.patch.dict(os.environ, {"PATH": str(bin_folder)}):
                with self.assertRaisesRegex(check_layers.SetupError, "pkg-config is not installed"):
                    check_layers.check(root)


if __name__ == "__main__":
    unittest.main()
