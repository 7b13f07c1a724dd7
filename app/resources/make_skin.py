#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
# SPDX-FileCopyrightText: 2026 The ZPM player authors
"""Draws the player's skin and its button, tab and marker pictures.

Run once by hand (python3-pil, python3-numpy, fonts-dejavu); the pictures are
committed and built into the player. The skin is 849 x 290 RGBA with soft,
transparent margins around a silver body; every JPEG picture is cut from the
finished skin at the place where its control sits, so the controls' faces
match the body beneath them exactly (the control layer treats pure black as
see-through, and whatever shows through is the same picture).
"""
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 849, 290
SS = 4  # supersampling factor for anti-aliased shapes
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_COND = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"

BODY = (64, 42, 826, 254)      # silver body: left, top, right, bottom
BODY_RADIUS = 34
STRIP = (100, 154, 672, 184)   # display strip, flat (41, 46, 49) inside
STRIP_COLOR = (41, 46, 49)
PANEL = (392, 56, 656, 146)    # channel display panel with its dotted grid
KEYS = [(105, 12, 57, 57, "open"), (201, 12, 55, 57, "pause"), (295, 12, 57, 57, "stop")]
CLOSE_TAB = (754, 29, 55, 32)
MIN_TAB = (715, 29, 40, 28)
REPLAY_BUTTON = (692, 168)
REPLAY_MARKER = (710, 161, 31, 14)
PLAY_MARKER = (115, 164, 6, 11)
SMALL_MARKER = (114, 166, 6, 7)
MASTER_BARS = [(731, 100, 4, 30), (741, 80, 4, 70), (736, 90, 4, 50),
               (771, 80, 4, 70), (776, 90, 4, 50), (781, 100, 4, 30)]


def mask(draw_fn, size=(W, H)):
    """Anti-aliased coverage (0..1) of whatever draw_fn draws in white."""
    big = Image.new("L", (size[0] * SS, size[1] * SS), 0)
    draw_fn(ImageDraw.Draw(big), SS)
    small = big.resize(size, Image.BOX)
    return np.asarray(small, dtype=np.float64) / 255.0


def rrect(box, radius, fill=255):
    l, t, r, b = box
    return lambda d, s: d.rounded_rectangle((l * s, t * s, r * s - 1, b * s - 1), radius * s, fill=fill)


def ellipse(cx, cy, rx, ry=None):
    ry = rx if ry is None else ry
    return lambda d, s: d.ellipse(((cx - rx) * s, (cy - ry) * s, (cx + rx) * s, (cy + ry) * s), fill=255)


class Canvas:
    """Premultiplied float RGBA, composited with 'over'."""

    def __init__(self, w, h):
        self.p = np.zeros((h, w, 3))
        self.a = np.zeros((h, w))

    def over(self, color, cover):
        cover = np.clip(cover, 0.0, 1.0)
        color = np.asarray(color, dtype=np.float64)
        if color.ndim == 1:
            color = np.broadcast_to(color, self.p.shape)
        self.p = color * cover[..., None] + self.p * (1 - cover[..., None])
        self.a = cover + self.a * (1 - cover)

    def image(self):
        a = np.maximum(self.a, 1e-9)
        rgb = np.clip(self.p / a[..., None], 0, 255)
        rgba = np.dstack([rgb, np.clip(self.a * 255, 0, 255)])
        rgba[self.a * 255 < 0.5] = 0
        return Image.fromarray(np.round(rgba).astype(np.uint8), "RGBA")


def vgradient(top, bottom, y0, y1):
    t = np.clip((np.arange(H)[:, None] - y0) / max(1, y1 - y0), 0, 1)[..., None]
    top, bottom = np.asarray(top, float), np.asarray(bottom, float)
    g = top + (bottom - top) * t
    return np.broadcast_to(g, (H, W, 3)).copy()


def text_mask(text, xy, font, anchor="la", spacing=0):
    def draw(d, s):
        f = ImageFont.truetype(font[0], int(round(font[1] * s)))
        if spacing:
            x = xy[0] * s
            widths = [d.textlength(ch, font=f) + spacing * s for ch in text]
            total = sum(widths) - spacing * s
            if anchor[0] == "m":
                x -= total / 2
            elif anchor[0] == "r":
                x -= total
            for ch, w in zip(text, widths):
                d.text((x, xy[1] * s), ch, font=f, fill=255, anchor="l" + anchor[1])
                x += w
        else:
            d.text((xy[0] * s, xy[1] * s), text, font=f, fill=255, anchor=anchor)
    return mask(draw)


def shift(m, dx, dy):
    out = np.zeros_like(m)
    h, w = m.shape
    ys, yd = (slice(0, h - dy), slice(dy, h)) if dy >= 0 else (slice(-dy, h), slice(0, h + dy))
    xs, xd = (slice(0, w - dx), slice(dx, w)) if dx >= 0 else (slice(-dx, w), slice(0, w + dx))
    out[yd, xd] = m[ys, xs]
    return out


def engrave(c, m, depth=1, dark=(60, 62, 68), light=(250, 251, 253), strength=0.75):
    """Letters pressed into metal: a light lip below, a dark face."""
    c.over(light, shift(m, 0, depth) * strength)
    c.over(dark, m * 0.9)


def blur(m, radius):
    img = Image.fromarray(np.round(m * 255).astype(np.uint8), "L").filter(ImageFilter.GaussianBlur(radius))
    return np.asarray(img, dtype=np.float64) / 255.0


def brushed(rng, strength):
    """Horizontal brushed-metal streaks, zero mean."""
    noise = rng.normal(0, 1, (H, W * 2))
    img = Image.fromarray(np.uint8(np.clip(128 + noise * 40, 0, 255)), "L")
    img = img.filter(ImageFilter.BoxBlur(0)).resize((W, H), Image.BILINEAR)
    streak = np.asarray(img.filter(ImageFilter.GaussianBlur((12, 0))) if False else img, float)
    streak = np.asarray(Image.fromarray(np.uint8(streak)).filter(ImageFilter.BoxBlur(1)), float)
    # Long horizontal smear.
    k = 41
    pad = np.pad(streak, ((0, 0), (k, k)), mode="edge")
    cs = np.cumsum(pad, axis=1)
    smear = (cs[:, 2 * k:] - cs[:, :-2 * k])[:, :W] / (2 * k)
    smear = smear - smear.mean()
    return smear / (np.abs(smear).max() + 1e-9) * strength


def draw_key_symbol(c, kind, x, y, w, h):
    cx, cy = x + w / 2, y + h / 2 + 1
    black = (0, 0, 0)
    if kind == "open":
        tri = lambda d, s: d.polygon([((cx - 8) * s, (cy - 11) * s), ((cx - 8) * s, (cy + 7) * s),
                                      ((cx + 9) * s, (cy - 2) * s)], fill=255)
        c.over(black, mask(tri))
        # A small folder below the triangle: the key also opens files.
        fx, fy = cx + 4, cy + 9
        folder = lambda d, s: (d.rounded_rectangle(((fx - 7) * s, (fy - 4) * s, (fx + 7) * s, (fy + 5) * s), 1.2 * s, fill=255),
                               d.rounded_rectangle(((fx - 7) * s, (fy - 6) * s, (fx - 1) * s, (fy - 3) * s), 1 * s, fill=255))
        c.over(black, mask(folder))
        c.over((205, 208, 213), mask(lambda d, s: d.line(((fx - 6) * s, (fy - 2.2) * s, (fx + 6) * s, (fy - 2.2) * s), fill=255, width=int(0.9 * s))))
    elif kind == "pause":
        c.over(black, mask(rrect((cx - 9, cy - 10, cx - 3, cy + 10), 1)))
        c.over(black, mask(rrect((cx + 3, cy - 10, cx + 9, cy + 10), 1)))
    else:
        c.over(black, mask(rrect((cx - 9, cy - 10, cx + 9, cy + 8), 1.5)))


def draw_loop(c, color, x, y, w, h, mask_fn):
    """The replay loop: two arrows chasing each other round a rounded frame."""
    def m(fn):
        return mask_fn(fn) if mask_fn is mask else mask_fn(w, h, fn)
    ox, oy = (x, y) if mask_fn is mask else (0, 0)
    loop = m(lambda d, s: d.rounded_rectangle(((ox + 8) * s, (oy + 3.5) * s, (ox + 23) * s, (oy + 10.5) * s), 3.5 * s, outline=255, width=int(1.5 * s)))
    gap = m(lambda d, s: (d.rectangle(((ox + 13) * s, (oy + 2) * s, (ox + 17) * s, (oy + 5.2) * s), fill=255),
                          d.rectangle(((ox + 14) * s, (oy + 9) * s, (ox + 18) * s, (oy + 12) * s), fill=255)))
    c.over(color, np.clip(loop - gap, 0, 1))
    c.over(color, m(lambda d, s: d.polygon([((ox + 13) * s, (oy + 1.2) * s), ((ox + 13) * s, (oy + 6.8) * s), ((ox + 17) * s, (oy + 4) * s)], fill=255)))
    c.over(color, m(lambda d, s: d.polygon([((ox + 18) * s, (oy + 7.2) * s), ((ox + 18) * s, (oy + 12.8) * s), ((ox + 14) * s, (oy + 10) * s)], fill=255)))


def draw_skin(rng):
    c = Canvas(W, H)
    body = mask(rrect(BODY, BODY_RADIUS))
    tabs = np.maximum(mask(rrect((CLOSE_TAB[0] - 2, CLOSE_TAB[1] - 2, CLOSE_TAB[0] + CLOSE_TAB[2] + 2, BODY[1] + 20), 6)),
                      mask(rrect((MIN_TAB[0] - 2, MIN_TAB[1] - 2, MIN_TAB[0] + MIN_TAB[2] + 1, BODY[1] + 20), 6)))
    keys_outline = np.zeros((H, W))
    for x, y, w, h, _ in KEYS:
        keys_outline = np.maximum(keys_outline, mask(rrect((x - 8, y - 8, x + w + 8, y + h + 16), 9)))
    silhouette = np.maximum(np.maximum(body, tabs), keys_outline)

    # Soft drop shadow: the transparent margins fade in towards the body.
    shadow = blur(shift(silhouette, 0, 7), 9)
    c.over((0, 0, 0), shadow * 0.55)
    c.over((0, 0, 0), blur(shift(silhouette, 0, 2), 2.5) * 0.35)

    # Silver body: a cool vertical gradient, a sheen across the upper third,
    # brushed streaks and a bevelled rim.
    metal = vgradient((236, 238, 242), (160, 164, 171), BODY[1], BODY[3])
    y = np.arange(H)[:, None]
    sheen = np.exp(-((y - 95) / 38.0) ** 2)[..., None] * 18
    metal = metal + sheen + brushed(rng, 7)[..., None]
    c.over(np.clip(metal, 0, 255), body)
    rim_light = np.clip(body - shift(body, 0, 2), 0, 1)
    rim_dark = np.clip(body - shift(body, 0, -3), 0, 1)
    c.over((255, 255, 255), rim_light * 0.85)
    c.over((92, 96, 104), rim_dark * 0.8)
    inner = mask(rrect((BODY[0] + 7, BODY[1] + 7, BODY[2] - 7, BODY[3] - 7), BODY_RADIUS - 7))
    groove = np.clip(inner - shift(inner, 0, 1), 0, 1)
    c.over((120, 124, 132), groove * 0.6)
    c.over((250, 251, 253), np.clip(shift(inner, 0, -1) - inner, 0, 1) * 0.6)

    # Tabs: dark grey plates rising from the top edge; their pictures sit on them.
    for (x, yy, w, h), tint in ((MIN_TAB, (60, 63, 68)), (CLOSE_TAB, (60, 63, 68))):
        plate = mask(rrect((x - 2, yy - 2, x + w + 2, BODY[1] + 6), 6))
        c.over((40, 42, 46), plate)
        c.over(tint, mask(rrect((x, yy, x + w, yy + h), 4)))

    # Three keys standing in a slot of the top edge.
    for x, yy, w, h, kind in KEYS:
        slot = mask(rrect((x - 8, BODY[1] - 2, x + w + 8, yy + h + 16), 9))
        c.over((34, 36, 40), slot)
        cap = mask(rrect((x - 6, yy - 6, x + w + 6, yy + h + 12), 8))
        c.over((0, 0, 0), blur(shift(cap, 0, 3), 2) * 0.5)
        cap_metal = vgradient((246, 247, 249), (178, 182, 189), yy - 6, yy + h + 12) + brushed(rng, 4)[..., None]
        c.over(np.clip(cap_metal, 0, 255), cap)
        c.over((255, 255, 255), np.clip(cap - shift(cap, 0, 1), 0, 1) * 0.9)
        c.over((110, 114, 122), np.clip(cap - shift(cap, 0, -2), 0, 1) * 0.7)
        # The face: slightly dished, lit from above.
        face = mask(rrect((x + 1, yy + 1, x + w - 1, yy + h - 1), 6))
        yy_ = np.arange(H)[:, None]
        xx_ = np.arange(W)[None, :]
        d = np.sqrt(((xx_ - (x + w / 2)) / (w / 2)) ** 2 + ((yy_ - (yy + h / 2)) / (h / 2)) ** 2)
        dish = np.clip(1 - d, 0, 1)[..., None]
        face_col = vgradient((214, 217, 222), (238, 240, 243), yy, yy + h) + dish * 10 - 6
        c.over(np.clip(face_col, 0, 255), face)
        c.over((150, 154, 162), np.clip(face - shift(face, 0, 1), 0, 1) * 0.8)
        c.over((255, 255, 255), np.clip(face - shift(face, 0, -1), 0, 1) * 0.8)
        draw_key_symbol(c, kind, x, yy, w, h)

    # Brand plate under the keys.
    engrave(c, text_mask("zpmPlayer", (232, 118), (FONT_BOLD, 30), anchor="mm"), depth=1)
    engrave(c, text_mask("DIGITAL SYNTH MODULE PLAYER", (232, 141), (FONT_COND, 7.5), anchor="mm", spacing=1.6),
            dark=(84, 88, 96), strength=0.6)

    # Channel display panel with its dotted grid.
    px0, py0, px1, py1 = PANEL
    bezel = mask(rrect((px0 - 3, py0 - 3, px1 + 3, py1 + 3), 8))
    c.over((120, 124, 132), bezel)
    c.over((250, 251, 253), np.clip(shift(bezel, 0, 1) - bezel, 0, 1) * 0.9)
    panel = mask(rrect(PANEL, 6))
    c.over(vgradient((14, 18, 22), (24, 29, 34), py0, py1), panel)
    dots = np.zeros((H, W))
    for gy in range(py0 + 4, py1 - 2, 4):
        for gx in range(px0 + 4, px1 - 2, 4):
            dots[gy, gx] = 1
    c.over((58, 68, 78), dots * panel * 0.9)
    c.over((0, 0, 0), np.clip(panel - shift(panel, 0, 3), 0, 1) * 0.5)
    c.over((255, 255, 255), np.clip(panel - shift(panel, 0, -1), 0, 1) * 0.08)
    engrave(c, text_mask("CHANNELS", (px0 + 4, py0 - 7), (FONT_COND, 6.5), anchor="lm", spacing=1.2),
            dark=(84, 88, 96), strength=0.6)
    for ch in range(16):
        x = 406 + 15 * ch + 5.5
        tick = mask(lambda d, s, x=x: d.ellipse(((x - 0.9) * s, 140 * s, (x + 0.9) * s, 141.8 * s), fill=255))
        c.over((110, 130, 150) if ch % 4 == 0 else (70, 82, 94), tick)

    # Display strip, flat inside so the time fields merge with it.
    sx0, sy0, sx1, sy1 = STRIP
    frame = mask(rrect((sx0 - 3, sy0 - 3, sx1 + 3, sy1 + 3), 7))
    c.over((112, 116, 124), frame)
    c.over((252, 253, 255), np.clip(shift(frame, 0, 1) - frame, 0, 1) * 0.9)
    strip = mask(rrect(STRIP, 5))
    c.over(STRIP_COLOR, strip)
    c.over((10, 12, 14), np.clip(strip - shift(strip, 0, 2), 0, 1) * 0.7)
    c.over((90, 98, 104), np.clip(strip - shift(strip, 0, -1), 0, 1) * 0.5)
    # Faint separators in front of the time fields.
    for x in (179.5, 592.5):
        c.over((62, 68, 72), mask(lambda d, s, x=x: d.line((x * s, (sy0 + 6) * s, x * s, (sy1 - 6) * s), fill=255, width=s)))

    # Seek track with a row of tick marks below it.
    track = mask(rrect((110, 211, 660, 216), 2))
    c.over((58, 62, 68), track)
    c.over((24, 26, 30), np.clip(track - shift(track, 0, 1), 0, 1))
    c.over((255, 255, 255), np.clip(shift(track, 0, 1) - track, 0, 1) * 0.8)
    for i in range(21):
        x = 115 + i * 27.0
        h = 4 if i % 5 == 0 else 2
        c.over((104, 108, 116), mask(lambda d, s, x=x, h=h: d.line((x * s, 222 * s, x * s, (222 + h) * s), fill=255, width=s)))
    engrave(c, text_mask("POSITION", (110, 236), (FONT_COND, 6.5), anchor="lm", spacing=1.2), dark=(84, 88, 96), strength=0.6)
    engrave(c, text_mask("44.1 kHz   16 BIT   STEREO   64 VOICES", (790, 236), (FONT_COND, 6.5), anchor="rm", spacing=1.2),
            dark=(84, 88, 96), strength=0.6)

    # Volume: a vertical track between the two fans of master meters.
    vtrack = mask(rrect((755, 66, 760, 155), 2))
    c.over((58, 62, 68), vtrack)
    c.over((24, 26, 30), np.clip(vtrack - shift(vtrack, 1, 1), 0, 1))
    c.over((255, 255, 255), np.clip(shift(vtrack, 0, 1) - vtrack, 0, 1) * 0.7)
    for x, yy, w, h in MASTER_BARS:
        well = mask(rrect((x - 1, yy - 1, x + w + 1, yy + h + 1), 1))
        c.over((70, 74, 80), well)
        c.over((255, 255, 255), np.clip(shift(well, 0, 1) - well, 0, 1) * 0.7)
        c.over((39, 0, 0), mask(rrect((x, yy, x + w, yy + h), 0.5)))
    engrave(c, text_mask("L", (738, 69), (FONT_BOLD, 9), anchor="mm"), dark=(70, 74, 82))
    engrave(c, text_mask("R", (778, 69), (FONT_BOLD, 9), anchor="mm"), dark=(70, 74, 82))
    engrave(c, text_mask("VOL", (757.5, 165), (FONT_COND, 6), anchor="mm", spacing=0.8), dark=(84, 88, 96), strength=0.6)

    # The replay button: a round push cap with a ring; the toggle lights it.
    bx, by = REPLAY_BUTTON
    c.over((0, 0, 0), blur(mask(ellipse(bx, by + 1.5, 8)), 1.2) * 0.5)
    c.over((96, 100, 108), mask(ellipse(bx, by, 8)))
    c.over(vgradient((250, 251, 253), (170, 174, 182), by - 7, by + 7), mask(ellipse(bx, by, 6.8)))
    c.over((205, 208, 214), mask(ellipse(bx, by + 0.5, 4.5)))
    engrave(c, text_mask("REPLAY", (692, 184), (FONT_COND, 5.5), anchor="mm", spacing=0.6), dark=(84, 88, 96), strength=0.6)

    # The replay marker's plate, its loop unlit until the marker shows.
    mx, my, mw, mh = REPLAY_MARKER
    c.over((28, 30, 34), mask(rrect((mx, my, mx + mw, my + mh), 4)))
    draw_loop(c, (62, 70, 78), mx, my, mw, mh, mask)

    # Screws in the corners.
    for sx, sy in ((86, 232), (806, 232), (84, 64)):
        c.over((0, 0, 0), blur(mask(ellipse(sx, sy + 1, 5)), 1) * 0.4)
        c.over(vgradient((238, 240, 244), (140, 144, 150), sy - 5, sy + 5), mask(ellipse(sx, sy, 4.6)))
        slot = mask(lambda d, s, sx=sx, sy=sy: d.line(((sx - 3.2) * s, (sy + 1.8) * s, (sx + 3.2) * s, (sy - 1.8) * s), fill=255, width=int(1.3 * s)))
        c.over((70, 72, 78), slot)
    return c


def picture_base(skin, x, y, w, h):
    return np.asarray(skin.crop((x, y, x + w, y + h)).convert("RGB"), dtype=np.float64)


def small_canvas(base):
    c = Canvas(base.shape[1], base.shape[0])
    c.over(base, np.ones(base.shape[:2]))
    return c


def local_mask(w, h, fn):
    return mask(fn, size=(w, h))


def tab_picture(skin, box, plate, kind):
    x, y, w, h = box
    c = small_canvas(picture_base(skin, x, y, w, h))
    col_top = np.asarray(plate[0], float)
    col_bottom = np.asarray(plate[1], float)
    t = (np.arange(h)[:, None, None] / (h - 1))
    grad = np.broadcast_to(col_top + (col_bottom - col_top) * t, (h, w, 3))
    shape = local_mask(w, h, rrect((0, 0, w, h), 4))
    c.over(grad, shape)
    c.over((255, 255, 255), np.clip(shape - shift(shape, 0, 1), 0, 1) * 0.35)
    if kind == "close":
        cx, cy = w / 2, h / 2
        for a, b in (((cx - 6, cy - 6), (cx + 6, cy + 6)), ((cx - 6, cy + 6), (cx + 6, cy - 6))):
            c.over((255, 255, 255), local_mask(w, h, lambda d, s, a=a, b=b: d.line((a[0] * s, a[1] * s, b[0] * s, b[1] * s), fill=255, width=int(2.4 * s))))
    else:
        c.over((255, 255, 255), local_mask(w, h, rrect((w / 2 - 7, h / 2 + 3, w / 2 + 7, h / 2 + 6), 1)))
    return c


def save_jpeg(canvas, name):
    img = canvas.image().convert("RGB")
    path = os.path.join(HERE, name)
    img.save(path, "JPEG", quality=92, subsampling=0, optimize=True)
    return path


def main():
    rng = np.random.default_rng(20240611)
    skin_canvas = draw_skin(rng)
    skin = skin_canvas.image()
    skin.save(os.path.join(HERE, "skin.png"), optimize=True)

    # Key faces: exactly what the skin shows at the keys.
    for (x, y, w, h, kind) in KEYS:
        skin.crop((x, y, x + w, y + h)).convert("RGB").save(os.path.join(HERE, f"key_{kind}.jpg"), "JPEG",
                                                             quality=92, subsampling=0, optimize=True)

    save_jpeg(tab_picture(skin, CLOSE_TAB, ((72, 75, 80), (50, 52, 57)), "close"), "close_normal.jpg")
    save_jpeg(tab_picture(skin, CLOSE_TAB, ((226, 62, 52), (178, 30, 26)), "close"), "close_hover.jpg")
    save_jpeg(tab_picture(skin, MIN_TAB, ((72, 75, 80), (50, 52, 57)), "min"), "minimize_normal.jpg")
    save_jpeg(tab_picture(skin, MIN_TAB, ((124, 128, 136), (98, 102, 110)), "min"), "minimize_hover.jpg")

    lit = (236, 240, 242)
    x, y, w, h = PLAY_MARKER
    c = small_canvas(np.full((h, w, 3), STRIP_COLOR, float))
    c.over(lit, local_mask(w, h, lambda d, s: d.polygon([(0.5 * s, 0.5 * s), (0.5 * s, 10.5 * s), (5.8 * s, 5.5 * s)], fill=255)))
    save_jpeg(c, "marker_play.jpg")
    x, y, w, h = SMALL_MARKER
    c = small_canvas(np.full((h, w, 3), STRIP_COLOR, float))
    c.over(lit, local_mask(w, h, lambda d, s: (d.rectangle((0, 0.5 * s, 2 * s, 6.5 * s), fill=255),
                                               d.rectangle((4 * s, 0.5 * s, 6 * s, 6.5 * s), fill=255))))
    save_jpeg(c, "marker_pause.jpg")
    c = small_canvas(np.full((h, w, 3), STRIP_COLOR, float))
    c.over(lit, local_mask(w, h, lambda d, s: d.rectangle((0, 0.5 * s, 6 * s, 6.5 * s), fill=255)))
    save_jpeg(c, "marker_stop.jpg")

    # Replay marker: a loop of two arrows on a dark rounded plate.
    x, y, w, h = REPLAY_MARKER
    c = small_canvas(picture_base(skin, x, y, w, h))
    c.over((28, 30, 34), local_mask(w, h, rrect((0, 0, w, h), 4)))
    draw_loop(c, (120, 200, 255), x, y, w, h, local_mask)
    save_jpeg(c, "marker_replay.jpg")

    for name in sorted(os.listdir(HERE)):
        if name.endswith((".png", ".jpg")) and name != "screenshot.png":
            img = Image.open(os.path.join(HERE, name))
            print(f"{name:22s} {img.size[0]:4d} x {img.size[1]:3d} {img.mode:5s} {os.path.getsize(os.path.join(HERE, name)):7d} bytes")


if __name__ == "__main__":
    main()
