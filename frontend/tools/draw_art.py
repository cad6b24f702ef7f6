#!/usr/bin/python3
"""Draws the page's twelve 512 x 384 pictures: four object-style cards and the four
telekinesis effect presets, each in a light and a dark variant.

Pure Python (no imaging library): every picture is painted into a float RGB buffer,
written as a binary PPM and encoded with Debian's `cwebp -lossless`. The drawing is
deterministic (fixed seeds), so the same script gives the same bytes every time.

    /usr/bin/python3 tools/draw_art.py src/assets
"""
import math
import os
import random
import subprocess
import sys
import tempfile

W, H = 512, 384


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def hexrgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def smooth(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


class Canvas:
    def __init__(self, top, bottom, paint_light=False):
        self.paint_light = paint_light
        self.px = []
        for y in range(H):
            c = mix(top, bottom, y / (H - 1))
            self.px.append([list(c) for _ in range(W)])

    def box(self, cx, cy, r):
        x0, x1 = max(0, int(cx - r)), min(W - 1, int(cx + r) + 1)
        y0, y1 = max(0, int(cy - r)), min(H - 1, int(cy + r) + 1)
        return x0, x1, y0, y1

    def blend(self, x, y, colour, alpha):
        if alpha <= 0:
            return
        p = self.px[y][x]
        a = clamp(alpha)
        p[0] += (colour[0] - p[0]) * a
        p[1] += (colour[1] - p[1]) * a
        p[2] += (colour[2] - p[2]) * a

    def add(self, x, y, colour, amount):
        if amount <= 0:
            return
        if self.paint_light:
            # On a light ground added light only washes out: paint the colour instead.
            self.blend(x, y, colour, amount)
            return
        p = self.px[y][x]
        p[0] += colour[0] * amount
        p[1] += colour[1] * amount
        p[2] += colour[2] * amount

    def glow(self, cx, cy, r, colour, strength):
        x0, x1, y0, y1 = self.box(cx, cy, r)
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                d = math.hypot(x - cx, y - cy) / r
                if d < 1:
                    self.add(x, y, colour, strength * (1 - d) ** 2)

    def shade(self, cx, cy, r, fn):
        """Calls fn(nx, ny, nz) for every pixel of a sphere; fn gives (colour, alpha)."""
        x0, x1, y0, y1 = self.box(cx, cy, r + 1)
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                dx, dy = (x - cx) / r, (y - cy) / r
                d2 = dx * dx + dy * dy
                edge = clamp((1 - math.sqrt(d2)) * r)
                if edge <= 0:
                    continue
                nz = math.sqrt(max(0.0, 1 - d2))
                colour, alpha = fn(dx, dy, nz)
                self.blend(x, y, colour, alpha * edge)

    def ellipse(self, cx, cy, rx, ry, colour, alpha, soft=1.5):
        x0, x1 = max(0, int(cx - rx - soft)), min(W - 1, int(cx + rx + soft) + 1)
        y0, y1 = max(0, int(cy - ry - soft)), min(H - 1, int(cy + ry + soft) + 1)
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                d = math.hypot((x - cx) / rx, (y - cy) / ry)
                a = clamp((1 - d) * min(rx, ry) / soft)
                self.blend(x, y, colour, alpha * a)

    def line(self, ax, ay, bx, by, width, colour, alpha=1.0, additive=False):
        r = width / 2 + 1.5
        x0, x1 = max(0, int(min(ax, bx) - r)), min(W - 1, int(max(ax, bx) + r) + 1)
        y0, y1 = max(0, int(min(ay, by) - r)), min(H - 1, int(max(ay, by) + r) + 1)
        vx, vy = bx - ax, by - ay
        ll = vx * vx + vy * vy or 1.0
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                t = clamp(((x - ax) * vx + (y - ay) * vy) / ll)
                d = math.hypot(x - (ax + vx * t), y - (ay + vy * t))
                a = clamp(width / 2 - d + 0.5)
                if additive:
                    self.add(x, y, colour, alpha * a)
                else:
                    self.blend(x, y, colour, alpha * a)

    def ring(self, cx, cy, r, width, colour, alpha, additive=False):
        x0, x1, y0, y1 = self.box(cx, cy, r + width + 2)
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                d = abs(math.hypot(x - cx, y - cy) - r)
                a = clamp(width / 2 - d + 0.5)
                if additive:
                    self.add(x, y, colour, alpha * a)
                else:
                    self.blend(x, y, colour, alpha * a)

    def vignette(self, strength):
        for y in range(H):
            row = self.px[y]
            for x in range(W):
                d = math.hypot((x - W / 2) / (W / 2), (y - H / 2) / (H / 2))
                k = 1 - strength * smooth(0.55, 1.45, d)
                p = row[x]
                p[0] *= k
                p[1] *= k
                p[2] *= k

    def write_ppm(self, path):
        out = bytearray(b"P6\n%d %d\n255\n" % (W, H))
        for row in self.px:
            for p in row:
                out += bytes((int(clamp(p[0]) * 255 + 0.5), int(clamp(p[1]) * 255 + 0.5),
                              int(clamp(p[2]) * 255 + 0.5)))
        with open(path, "wb") as f:
            f.write(out)


LIGHT_DIR = (-0.45, -0.6, 0.66)


def lambert(nx, ny, nz):
    return max(0.0, nx * LIGHT_DIR[0] + ny * LIGHT_DIR[1] + nz * LIGHT_DIR[2])


def specular(nx, ny, nz, power):
    # Blinn half vector between the light and the viewer (0, 0, 1).
    hx, hy, hz = LIGHT_DIR[0], LIGHT_DIR[1], LIGHT_DIR[2] + 1
    n = math.sqrt(hx * hx + hy * hy + hz * hz)
    return max(0.0, (nx * hx + ny * hy + nz * hz) / n) ** power


def floor_shadow(c, cx, cy, rx, ry, alpha):
    c.ellipse(cx, cy, rx, ry, (0, 0, 0), alpha, soft=ry * 0.9)


# --- object styles -------------------------------------------------------------------------

def style_realistic():
    c = Canvas(hexrgb("#d9dcd8"), hexrgb("#9ea39f"))
    floor_shadow(c, 256, 300, 120, 22, 0.35)
    base = hexrgb("#7b8c96")

    def fn(nx, ny, nz):
        d = lambert(nx, ny, nz)
        col = mix(mix(base, (0.05, 0.06, 0.07), 0.75), base, 0.25 + 0.75 * d)
        col = mix(col, (1, 1, 1), specular(nx, ny, nz, 60) * 0.9)
        rim = (1 - nz) ** 3 * 0.25
        return mix(col, hexrgb("#dfe6ea"), rim), 1.0

    c.shade(256, 180, 112, fn)
    c.vignette(0.35)
    return c


def style_anime():
    c = Canvas(hexrgb("#fde4ef"), hexrgb("#c9e6ff"))
    rnd = random.Random(7)
    for _ in range(26):
        y = rnd.uniform(20, 360)
        x = rnd.uniform(-40, 400)
        c.line(x, y, x + rnd.uniform(60, 160), y, rnd.uniform(1, 3), (1, 1, 1), 0.8)
    c.ellipse(256, 300, 110, 16, hexrgb("#9aa7d6"), 0.5)
    base, dark = hexrgb("#ff7eb6"), hexrgb("#c24c8a")

    def fn(nx, ny, nz):
        d = lambert(nx, ny, nz)
        col = base if d > 0.35 else dark
        if specular(nx, ny, nz, 40) > 0.5:
            col = (1, 1, 1)
        return col, 1.0

    c.shade(256, 180, 108, fn)
    c.ring(256, 180, 108, 6, (0.1, 0.07, 0.12), 1.0)
    return c


def style_toy():
    c = Canvas(hexrgb("#fff2c7"), hexrgb("#ffd37a"))
    for i in range(9):
        for j in range(7):
            c.ellipse(28 + i * 58, 26 + j * 58, 7, 7, (1, 1, 1), 0.35)
    floor_shadow(c, 256, 312, 130, 20, 0.25)
    body = hexrgb("#4fb6e8")

    def fn(nx, ny, nz):
        d = lambert(nx, ny, nz)
        col = mix(mix(body, hexrgb("#1d5f9b"), 0.6), body, d ** 0.7)
        col = mix(col, (1, 1, 1), specular(nx, ny, nz, 14) * 0.65)
        return col, 1.0

    c.shade(256, 200, 104, fn)
    ears = hexrgb("#ff8a5c")
    for ex in (180, 332):
        def ear(nx, ny, nz, ex=ex):
            d = lambert(nx, ny, nz)
            col = mix(mix(ears, (0.5, 0.2, 0.1), 0.5), ears, d)
            return mix(col, (1, 1, 1), specular(nx, ny, nz, 18) * 0.6), 1.0
        c.shade(ex, 108, 38, ear)
    c.ellipse(220, 190, 11, 15, (0.1, 0.1, 0.15), 1.0)
    c.ellipse(292, 190, 11, 15, (0.1, 0.1, 0.15), 1.0)
    c.ellipse(223, 184, 4, 5, (1, 1, 1), 1.0)
    c.ellipse(295, 184, 4, 5, (1, 1, 1), 1.0)
    return c


def style_cozy():
    c = Canvas(hexrgb("#3a2418"), hexrgb("#1c120c"))
    rnd = random.Random(11)
    for _ in range(22):
        c.glow(rnd.uniform(0, W), rnd.uniform(0, H * 0.7), rnd.uniform(18, 46),
               hexrgb("#ffb45c"), rnd.uniform(0.12, 0.3))
    c.glow(150, 90, 320, hexrgb("#ff9a3d"), 0.35)
    c.ellipse(256, 306, 150, 28, hexrgb("#6b3f22"), 0.9, soft=8)
    mug = hexrgb("#d9774a")

    def fn(nx, ny, nz):
        d = lambert(nx, ny, nz)
        col = mix(mix(mug, (0.15, 0.05, 0.02), 0.7), mug, d)
        col = mix(col, hexrgb("#ffe0b0"), specular(nx, ny, nz, 30) * 0.7)
        return col, 1.0

    c.shade(256, 200, 100, fn)
    c.ring(360, 200, 34, 14, hexrgb("#b85f38"), 1.0)
    for i in range(3):
        x = 226 + i * 30
        for k in range(12):
            y0 = 88 - k * 6
            c.line(x + 7 * math.sin(k * 0.8 + i), y0, x + 7 * math.sin((k + 1) * 0.8 + i),
                   y0 - 6, 3, (1, 0.95, 0.9), 0.25)
    c.vignette(0.5)
    return c


# --- effect presets ------------------------------------------------------------------------

THEMES = {
    "light": {"top": hexrgb("#f1f0ec"), "bottom": hexrgb("#d8d7d0"), "hand": hexrgb("#c9a58e"),
              "ink": hexrgb("#1b1b19"), "add": 0.8},
    "dark": {"top": hexrgb("#1c1c21"), "bottom": hexrgb("#0c0c0e"), "hand": hexrgb("#8a6a58"),
             "ink": hexrgb("#ecebe5"), "add": 1.0},
}

ITEM = (256, 150)


def scene(theme):
    t = THEMES[theme]
    c = Canvas(t["top"], t["bottom"], paint_light=theme == "light")
    # The open palm below the floating item.
    c.ellipse(256, 330, 92, 40, t["hand"], 1.0, soft=3)
    for i, (dx, ln) in enumerate(((-70, 46), (-34, 64), (4, 70), (42, 62))):
        c.line(256 + dx, 312, 256 + dx - 6 + i * 4, 312 - ln, 24, t["hand"], 1.0)
    c.line(332, 338, 378, 300, 22, t["hand"], 1.0)
    return c, t


def item(c, tint):
    def fn(nx, ny, nz):
        d = lambert(nx, ny, nz)
        col = mix(mix(tint, (0.04, 0.04, 0.06), 0.7), tint, d)
        return mix(col, (1, 1, 1), specular(nx, ny, nz, 40) * 0.8), 1.0
    c.shade(ITEM[0], ITEM[1], 46, fn)


def vfx_arcane(theme):
    c, t = scene(theme)
    gold, k = hexrgb("#ffc35a" if theme == "dark" else "#c98a12"), t["add"]
    c.glow(ITEM[0], ITEM[1], 150, gold, 0.55 * k)
    for r, w in ((96, 3), (118, 2)):
        c.ring(ITEM[0], ITEM[1], r, w, gold, 0.9 * k, additive=True)
    for i in range(24):
        a = i * math.tau / 24
        r0, r1 = 100, 114 if i % 2 else 110
        c.line(ITEM[0] + r0 * math.cos(a), ITEM[1] + r0 * math.sin(a),
               ITEM[0] + r1 * math.cos(a), ITEM[1] + r1 * math.sin(a), 2, gold, 0.9 * k, True)
    for i in range(6):
        a = i * math.tau / 6 + 0.3
        x, y = ITEM[0] + 134 * math.cos(a), ITEM[1] + 134 * math.sin(a) * 0.8
        c.line(x - 8, y + 8, x, y - 10, 2.5, gold, k, True)
        c.line(x, y - 10, x + 8, y + 8, 2.5, gold, k, True)
        c.line(x - 6, y + 2, x + 6, y + 2, 2.5, gold, k, True)
    c.line(256, 290, ITEM[0], ITEM[1] + 46, 5, gold, 0.5 * k, True)
    item(c, hexrgb("#8a5cd6"))
    return c


def vfx_psionic(theme):
    c, t = scene(theme)
    violet, k = hexrgb("#b06bff" if theme == "dark" else "#8a3ee0"), t["add"]
    c.glow(ITEM[0], ITEM[1], 170, violet, 0.5 * k)
    for i in range(7):
        r = 58 + i * 18
        c.ring(ITEM[0], ITEM[1], r, 3 - i * 0.3, violet, (1 - i / 8) * k, additive=True)
    for i in range(5):
        y = 300 - i * 22
        c.ring(256, y + 40, 40 + i * 12, 2, hexrgb("#5fd4ff"), 0.5 * k, additive=True)
    item(c, hexrgb("#e9e4f5"))
    return c


def vfx_lightning(theme):
    c, t = scene(theme)
    cyan, k = hexrgb("#6fe3ff" if theme == "dark" else "#1a9ccc"), t["add"]
    c.glow(ITEM[0], ITEM[1], 160, cyan, 0.45 * k)
    rnd = random.Random(42 if theme == "light" else 43)
    core = (1, 1, 1) if theme == "dark" else hexrgb("#0d5f86")
    for b in range(7):
        a = -math.pi / 2 + (b - 3) * 0.42
        x, y = ITEM[0] + 50 * math.cos(a), ITEM[1] + 50 * math.sin(a)
        length = rnd.uniform(90, 150)
        steps = 8
        for s in range(steps):
            nx = x + length / steps * math.cos(a) + rnd.uniform(-14, 14)
            ny = y + length / steps * math.sin(a) + rnd.uniform(-14, 14)
            c.line(x, y, nx, ny, 7, cyan, 0.25 * k, True)
            c.line(x, y, nx, ny, 2.2, core, 0.9 * k, True)
            x, y = nx, ny
    for _ in range(60):
        x, y = rnd.uniform(120, 392), rnd.uniform(40, 290)
        c.glow(x, y, rnd.uniform(3, 7), cyan, 0.8 * k)
    x, y = 256, 290
    for s in range(6):
        nx, ny = 256 + rnd.uniform(-16, 16), y - 17
        c.line(x, y, nx, ny, 2, core, 0.8 * k, True)
        x, y = nx, ny
    item(c, hexrgb("#3b6fb6"))
    return c


def vfx_subtle(theme):
    c, t = scene(theme)
    warm, k = hexrgb("#ffe6c2" if theme == "dark" else "#e7a95a"), t["add"]
    c.glow(ITEM[0], ITEM[1], 120, warm, 0.45 * k)
    c.glow(256, 300, 120, warm, 0.3 * k)
    c.ring(ITEM[0], ITEM[1], 62, 2, warm, 0.35 * k, additive=True)
    item(c, hexrgb("#7fa88c"))
    return c


PICTURES = {
    "style-realistic": style_realistic,
    "style-anime": style_anime,
    "style-toy": style_toy,
    "style-cozy": style_cozy,
}
for _preset, _draw in (("arcane", vfx_arcane), ("psionic", vfx_psionic),
                       ("lightning", vfx_lightning), ("subtle", vfx_subtle)):
    for _theme in ("light", "dark"):
        PICTURES[f"vfx-{_preset}-{_theme}"] = (lambda d=_draw, th=_theme: d(th))


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, draw in PICTURES.items():
            ppm = os.path.join(tmp, name + ".ppm")
            draw().write_ppm(ppm)
            subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", "-z", "9", "-metadata", "none",
                            ppm, "-o", os.path.join(out, name + ".webp")], check=True)
            print(name + ".webp")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
