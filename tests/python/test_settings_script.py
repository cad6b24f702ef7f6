"""The scanner settings script, run exactly as the Studio runs it: `python -B -c <script> ...`
from the project root with PELMOX_DATA_DIR and PELMOX_ENV_FILE set. Results are compared
with golden bytes."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(os.environ.get("SETTINGS_SCRIPT", Path(__file__).resolve().parents[2]
                             / "src/backend_manager/settings_script.py")).read_text(encoding="utf-8")
PYTHON = os.environ.get("SETTINGS_PYTHON", sys.executable)
BOM = b"\xef\xbb\xbf"
SETTINGS_FAILURE = None  # marker: the run must fail


class SettingsScript(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="pelmox-settings-"))
        (self.root / "backend").mkdir()
        self.data = self.root / "data"
        self.data.mkdir()
        self.env_file = self.data / ".env"
        self.template(b"")

    def tearDown(self):
        shutil.rmtree(self.root)

    def template(self, data):
        (self.root / "backend/.env.example").write_bytes(data)

    def run_script(self, *arguments, prefix="", environment=None):
        env = {k: v for k, v in os.environ.items() if k != "CAMERA_SOURCE"}
        env.update(PELMOX_DATA_DIR=str(self.data), PELMOX_ENV_FILE=str(self.env_file))
        env.update(environment or {})
        return subprocess.run([PYTHON, "-B", "-c", prefix + SCRIPT, *arguments], cwd=self.root, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=30)

    def read(self, **kwargs):
        result = self.run_script("read", **kwargs)
        if result.returncode != 0:
            return SETTINGS_FAILURE
        return json.loads(result.stdout)

    def assert_no_temporary(self):
        self.assertEqual(sorted(p.name for p in self.data.iterdir()), [".env"])

    def test_save_keeps_every_other_byte(self):
        cases = [
            ("bom and crlf",
             BOM + b"SERVER_PORT=8765\r\nCAMERA_SOURCE=obs\r\nCAMERA_IMAGE_MIRRORED=false\r\n",
             ["webcam", "true", "true"],
             BOM + b"SERVER_PORT=8765\r\nCAMERA_SOURCE=webcam\r\nCAMERA_IMAGE_MIRRORED=true\r\n"
                   b"VIRTUAL_CAMERA_ENABLED=true\r\n"),
            ("duplicate keys: only the last binding changes",
             b"CAMERA_SOURCE=obs\nX=1\nCAMERA_SOURCE=webcam:1\nCAMERA_IMAGE_MIRRORED=true\n",
             ["webcam:0", "false"],
             b"CAMERA_SOURCE=obs\nX=1\nCAMERA_SOURCE=webcam:0\nCAMERA_IMAGE_MIRRORED=false\n"),
            ("export, quotes and comments",
             b"# CAMERA_IMAGE_MIRRORED=true\nOTHER=\"a # b\" # c\n"
             b"  export CAMERA_IMAGE_MIRRORED=\"true\"  # mirror it\nTAIL='x'\n",
             ["-", "false"],
             b"# CAMERA_IMAGE_MIRRORED=true\nOTHER=\"a # b\" # c\n  CAMERA_IMAGE_MIRRORED=false\nTAIL='x'\n"),
            ("blank lines before a replaced key",
             b"A=1\n\n\n\tCAMERA_IMAGE_MIRRORED=false\nB=2",
             ["-", "true", "-"],
             b"A=1\n\n\n\tCAMERA_IMAGE_MIRRORED=true\nB=2"),
            ("no final line end before appended keys",
             b"A=1",
             ["obs", "true"],
             b"A=1\nCAMERA_IMAGE_MIRRORED=true\nCAMERA_SOURCE=obs\n"),
            ("crlf file without final line end",
             b"A=1\r\nB=2",
             ["-", "true", "false"],
             b"A=1\r\nB=2\r\nCAMERA_IMAGE_MIRRORED=true\r\nVIRTUAL_CAMERA_ENABLED=false\r\n"),
            ("replaced last binding keeps having no line end",
             b"CAMERA_IMAGE_MIRRORED=false",
             ["-", "true"],
             b"CAMERA_IMAGE_MIRRORED=true"),
            ("plain webcam keeps the file's camera number",
             b"CAMERA_SOURCE= WebCam:3 \nCAMERA_IMAGE_MIRRORED=false\n",
             ["webcam", "true"],
             b"CAMERA_SOURCE= WebCam:3 \nCAMERA_IMAGE_MIRRORED=true\n"),
            ("empty file",
             b"",
             ["webcam:12", "false", "true"],
             b"CAMERA_IMAGE_MIRRORED=false\nVIRTUAL_CAMERA_ENABLED=true\nCAMERA_SOURCE=webcam:12\n"),
        ]
        for name, before, arguments, after in cases:
            with self.subTest(name):
                self.env_file.write_bytes(before)
                result = self.run_script("save", *arguments)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.env_file.read_bytes(), after)
                self.assert_no_temporary()

    def test_read_answers_one_json_line_in_member_order(self):
        self.env_file.write_bytes(b"CAMERA_SOURCE=WebCam:3\nCAMERA_IMAGE_MIRRORED=TRUE\n")
        result = self.run_script("read")
        self.assertEqual(result.stdout, b'{"port": 8765, "camera_source": "webcam:3", "mirrored": true, '
                                        b'"virtual_camera": false, "source_overridden": false}\n')

    def test_ports(self):
        cases = [("0080", 80), ("65535", 65535), (" 81 ", 81), ("0", None), ("65536", None), ("80a", None),
                 ("", None), ("000000000000001", 1), ("+80", None), ("\u0661\u0662", None)]
        for text, port in cases:
            with self.subTest(text):
                self.env_file.write_text(f"SERVER_PORT={text}\n", encoding="utf-8")
                settings = self.read()
                self.assertEqual(settings and settings["port"], port)
        with self.subTest("absent everywhere"):
            self.env_file.write_bytes(b"A=1\n")
            self.assertEqual(self.read()["port"], 8765)
        with self.subTest("template only"):
            self.template(b"SERVER_PORT=9000\n")
            self.assertEqual(self.read()["port"], 9000)
        with self.subTest("an invalid port also blocks a save"):
            self.env_file.write_bytes(b"SERVER_PORT=80a\n")
            self.assertNotEqual(self.run_script("save", "obs", "true").returncode, 0)
            self.assertEqual(self.env_file.read_bytes(), b"SERVER_PORT=80a\n")

    def test_sources(self):
        cases = [("WebCam:3", "webcam:3"), ("webcam", "webcam"), ("obs", "obs"), ("webcam:12345678901", "obs"),
                 ("webcam:", "obs"), ("camera", "obs"), ("webcam:\u0663", "obs")]
        for text, source in cases:
            with self.subTest(text):
                self.env_file.write_text(f"CAMERA_SOURCE={text}\n", encoding="utf-8")
                self.assertEqual(self.read()["camera_source"], source)

    def test_template_supplies_missing_keys_and_a_save_appends_them(self):
        self.template(b"CAMERA_SOURCE=webcam\nCAMERA_IMAGE_MIRRORED=true\n")
        self.env_file.write_bytes(b"SERVER_PORT=9001\n")
        self.assertEqual(self.read(), {"port": 9001, "camera_source": "webcam", "mirrored": True,
                                       "virtual_camera": False, "source_overridden": False})
        result = self.run_script("save", "obs", "false")
        self.assertEqual(json.loads(result.stdout)["camera_source"], "obs")
        self.assertEqual(self.env_file.read_bytes(),
                         b"SERVER_PORT=9001\nCAMERA_IMAGE_MIRRORED=false\nCAMERA_SOURCE=obs\n")

    def test_environment_variable_overrides_the_source(self):
        self.env_file.write_bytes(b"CAMERA_SOURCE=webcam\n")
        for value, source in [("WEBCAM:2", "webcam:2"), ("", "obs")]:
            with self.subTest(value):
                settings = self.read(environment={"CAMERA_SOURCE": value})
                self.assertEqual((settings["camera_source"], settings["source_overridden"]), (source, True))
        result = self.run_script("save", "obs", "false", environment={"CAMERA_SOURCE": "webcam:2"})
        self.assertEqual(json.loads(result.stdout)["camera_source"], "webcam:2")
        self.assertIn(b"CAMERA_SOURCE=obs\n", self.env_file.read_bytes())

    def test_invalid_arguments_touch_nothing(self):
        before = b"CAMERA_SOURCE=obs\n"
        for arguments in (["save", "obs"], ["save", "webcam:12345678901", "true"], ["save", "OBS", "true"],
                          ["save", "obs", "yes"], ["save", "obs", "true", "maybe"],
                          ["save", "obs", "true", "-", "extra"]):
            with self.subTest(arguments):
                self.env_file.write_bytes(before)
                self.assertNotEqual(self.run_script(*arguments).returncode, 0)
                self.assertEqual(self.env_file.read_bytes(), before)
                self.assert_no_temporary()

    def test_save_without_a_settings_file_fails(self):
        self.assertNotEqual(self.run_script("save", "obs", "true").returncode, 0)
        self.assertFalse(self.env_file.exists())
        self.assertEqual(list(self.data.iterdir()), [])

    def test_save_keeps_the_permission_bits(self):
        self.env_file.write_bytes(b"A=1\n")
        os.chmod(self.env_file, 0o640)
        self.assertEqual(self.run_script("save", "obs", "true").returncode, 0)
        self.assertEqual(stat.S_IMODE(os.stat(self.env_file).st_mode), 0o640)

    def test_a_concurrent_writer_makes_the_save_fail_with_its_content_kept(self):
        # Another writer saves the file right after the script has read it.
        self.env_file.write_bytes(b"CAMERA_IMAGE_MIRRORED=false\n")
        hook = ("import tempfile as _t, os as _o\n"
                "_mk = _t.mkstemp\n"
                "def _other_writer(*a, **k):\n"
                "    r = _mk(*a, **k)\n"
                "    open(_o.environ['PELMOX_ENV_FILE'], 'ab').write(b'EDITOR=1\\n')\n"
                "    return r\n"
                "_t.mkstemp = _other_writer\n")
        result = self.run_script("save", "obs", "true", prefix=hook)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"scanner settings changed on disk", result.stderr)
        self.assertEqual(self.env_file.read_bytes(), b"CAMERA_IMAGE_MIRRORED=false\nEDITOR=1\n")
        self.assert_no_temporary()


if __name__ == "__main__":
    unittest.main()
