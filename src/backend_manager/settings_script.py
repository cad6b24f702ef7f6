"""The Studio reads and updates only the scanner's public configuration."""
import io
import json
import os
import re
import stat
import sys
import tempfile
from pathlib import Path

from dotenv.parser import parse_stream

KEYS = ("SERVER_PORT", "CAMERA_SOURCE", "CAMERA_IMAGE_MIRRORED", "VIRTUAL_CAMERA_ENABLED")
BOM = b"\xef\xbb\xbf"
SOURCE = re.compile(r"obs|webcam(?::[0-9]{1,10})?")
NUMBERED_WEBCAM = re.compile(r"webcam:[0-9]{1,10}")
PORT = re.compile(r"[0-9]+")


def template_path():
    return Path("backend/.env.example")


def settings_path():
    env_file = os.environ.get("PELMOX_ENV_FILE")
    if env_file:
        return Path(env_file)
    data_dir = os.environ.get("PELMOX_DATA_DIR")
    if data_dir:
        return Path(data_dir) / ".env"
    return Path("backend/.env")


def decode(raw):
    """UTF-8 text without its byte-order mark, line endings untouched."""
    return (raw[len(BOM):] if raw.startswith(BOM) else raw).decode("utf-8")


def bindings(text):
    return list(parse_stream(io.StringIO(text, newline="")))


def stored_values():
    values = {}
    for path in (template_path(), settings_path()):
        try:
            raw = path.read_bytes()
        except FileNotFoundError:
            continue
        for binding in bindings(decode(raw)):
            if binding.key in KEYS:
                values[binding.key] = (binding.value or "").strip()
    return values


def read_settings():
    values = stored_values()
    raw_port = values.get("SERVER_PORT", "8765")
    digits = raw_port.lstrip("0")
    if not PORT.fullmatch(raw_port) or not 1 <= len(digits) <= 5 or int(digits) > 65535:
        raise ValueError("invalid scanner port")
    overridden = "CAMERA_SOURCE" in os.environ
    source = os.environ["CAMERA_SOURCE"] if overridden else values.get("CAMERA_SOURCE", "obs")
    source = source.strip().lower()
    return {
        "port": int(digits),
        "camera_source": source if SOURCE.fullmatch(source) else "obs",
        "mirrored": values.get("CAMERA_IMAGE_MIRRORED", "false").lower() == "true",
        "virtual_camera": values.get("VIRTUAL_CAMERA_ENABLED", "false").lower() == "true",
        "source_overridden": overridden,
    }


def line_end(text):
    for end in ("\r\n", "\n", "\r"):
        if text.endswith(end):
            return end
    return ""


def save(source, mirrored, virtual):
    path = settings_path()
    original = path.read_bytes()
    text = decode(original)
    items = bindings(text)
    newline = "\r\n" if "\r\n" in text else "\n"

    updates = {"CAMERA_IMAGE_MIRRORED": mirrored}
    if virtual is not None:
        updates["VIRTUAL_CAMERA_ENABLED"] = virtual
    if source != "-":
        current = ""
        for binding in items:
            if binding.key == "CAMERA_SOURCE":
                current = (binding.value or "").strip().lower()
        # Choosing the plain webcam keeps a camera number that the file already names.
        if not (source == "webcam" and NUMBERED_WEBCAM.fullmatch(current)):
            updates["CAMERA_SOURCE"] = source

    last = {binding.key: index for index, binding in enumerate(items) if binding.key in updates}
    pieces = []
    for index, binding in enumerate(items):
        original_text = binding.original.string
        if last.get(binding.key) != index:
            pieces.append(original_text)
            continue
        leading = original_text[: len(original_text) - len(original_text.lstrip())]
        pieces.append(leading + binding.key + "=" + updates[binding.key] + line_end(original_text))
    result = "".join(pieces)
    missing = [key for key in updates if key not in last]
    if missing and result and not result.endswith(("\n", "\r")):
        result += newline
    for key in missing:
        result += key + "=" + updates[key] + newline

    data = (BOM if original.startswith(BOM) else b"") + result.encode("utf-8")
    handle, temporary = tempfile.mkstemp(prefix=".studio-env-", dir=str(path.parent))
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
            stream.flush()
            os.fsync(stream.fileno())
        os.chmod(temporary, stat.S_IMODE(os.stat(path).st_mode))
        # Another writer (an editor, the scanner) may have saved meanwhile: keep its work.
        if path.read_bytes() != original:
            raise RuntimeError("scanner settings changed on disk")
        os.replace(temporary, path)
    finally:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass


def main(arguments):
    settings = read_settings()
    if arguments and arguments[0] == "save":
        options = arguments[1:]
        if len(options) not in (2, 3):
            raise ValueError("invalid camera settings")
        source, mirrored = options[0], options[1]
        virtual = options[2] if len(options) == 3 else "-"
        if not (source == "-" or SOURCE.fullmatch(source)) or mirrored not in ("true", "false") \
                or virtual not in ("-", "true", "false"):
            raise ValueError("invalid camera settings")
        save(source, mirrored, None if virtual == "-" else virtual)
        settings = read_settings()
    print(json.dumps(settings))


main(sys.argv[1:])
