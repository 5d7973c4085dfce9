"""Drawings of the launcher's skin, written as SVG by code so that every size and state stays consistent.

Art direction: a night-time fantasy strategy world. Dark indigo skies and stone, warm ember and gold for
what the player acts on, steel blue for secondary actions, parchment for the light dialogs.
"""
import math
import random

GOLD_LIGHT = "#fff1c4"
GOLD = "#f0b43c"
GOLD_DEEP = "#8a5a14"
INK = "#0b0f1a"
SERIF = "Noto Serif, DejaVu Serif, serif"
SANS = "DejaVu Sans, Noto Sans, sans-serif"
CJK = "Noto Serif CJK JP, Noto Sans CJK SC, sans-serif"


def svg(w, h, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}"><defs>{defs}</defs>{body}</svg>')


def linear(gid, stops, x2=0, y2=1):
    parts = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in _stops(stops))
    return f'<linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">{parts}</linearGradient>'


def radial(gid, stops, cx=0.5, cy=0.5, r=0.5):
    parts = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in _stops(stops))
    return f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}">{parts}</radialGradient>'


def _stops(stops):
    for stop in stops:
        if len(stop) == 2:
            yield stop[0], stop[1], 1
        else:
            yield stop


def blur(fid, deviation):
    return (f'<filter id="{fid}" x="-50%" y="-50%" width="200%" height="200%">'
            f'<feGaussianBlur stdDeviation="{deviation}"/></filter>')


# ---------------------------------------------------------------------------------------------------
# Main window background


def _ridge(rng, width, base, roughness, steps=9, decay=0.55):
    """Mountain ridge heights by midpoint displacement, sampled across the width."""
    points = [base + rng.uniform(-roughness, roughness), base + rng.uniform(-roughness, roughness)]
    spread = roughness
    for _ in range(steps):
        refined = []
        for a, b in zip(points, points[1:]):
            refined += [a, (a + b) / 2 + rng.uniform(-spread, spread)]
        points = refined + [points[-1]]
        spread *= decay
    step = width / (len(points) - 1)
    return [(i * step, y) for i, y in enumerate(points)]


def _ridge_path(points, width, height):
    line = " ".join(f"L{x:.1f},{y:.1f}" for x, y in points)
    return f"M0,{height} {line} L{width},{height} Z"


def _castle(x, ground, scale):
    """Silhouette of a hill fortress: keep, towers with spires, curtain wall."""
    s = scale
    parts = []

    def tower(cx, top, width, spire):
        left = x + (cx - width / 2) * s
        parts.append(f'<rect x="{left:.1f}" y="{ground - top * s:.1f}" width="{width * s:.1f}" '
                     f'height="{top * s:.1f}"/>')
        for i in range(int(width // 6)):
            parts.append(f'<rect x="{left + (i * 6 + 1) * s:.1f}" y="{ground - (top + 4) * s:.1f}" '
                         f'width="{3.2 * s:.1f}" height="{4.2 * s:.1f}"/>')
        if spire:
            tip = ground - (top + spire) * s
            parts.append(f'<path d="M{left - 2 * s:.1f},{ground - top * s:.1f} L{x + cx * s:.1f},{tip:.1f} '
                         f'L{left + (width + 2) * s:.1f},{ground - top * s:.1f} Z"/>')
            parts.append(f'<path d="M{x + cx * s:.1f},{tip:.1f} l0,{-10 * s:.1f} l{9 * s:.1f},{3 * s:.1f} '
                         f'l{-9 * s:.1f},{3 * s:.1f}" stroke="#06080f" stroke-width="{1.2 * s:.1f}"/>')

    parts.append(f'<rect x="{x - 78 * s:.1f}" y="{ground - 38 * s:.1f}" width="{156 * s:.1f}" height="{38 * s:.1f}"/>')
    tower(-70, 70, 18, 34)
    tower(-36, 96, 22, 44)
    tower(0, 150, 34, 70)
    tower(34, 110, 20, 48)
    tower(68, 62, 16, 28)
    return "".join(parts)


def _castle_lights(x, ground, scale, rng):
    s = scale
    spots = [(-4, 120), (6, 120), (0, 96), (-38, 78), (34, 86), (-70, 52), (68, 44), (-20, 24), (20, 24)]
    out = []
    for cx, cy in spots:
        w, h = 3.4 * s, 5.5 * s
        out.append(f'<rect x="{x + cx * s:.1f}" y="{ground - cy * s:.1f}" width="{w:.1f}" height="{h:.1f}" '
                   f'rx="{1.2 * s:.1f}" fill="#ffc56b" opacity="{rng.uniform(0.75, 1):.2f}"/>')
    return "".join(out)


def hero_background(w, h):
    rng = random.Random(1340750)
    defs = (
        linear("sky", [(0, "#05070f"), (0.35, "#10172b"), (0.62, "#2a2740"), (0.8, "#5a3442"), (1, "#2b1a22")])
        + radial("moon", [(0, "#ffe3a6", 0.95), (0.08, "#ffc978", 0.75), (0.3, "#f08a3c", 0.22),
                          (1, "#f08a3c", 0)], cx=0.5, cy=0.5, r=0.5)
        + linear("haze", [(0, "#c8a2a8", 0.0), (1, "#c8a2a8", 0.35)])
        + linear("ground", [(0, "#06080f", 0), (0.35, "#06080f", 0.55), (1, "#030409", 0.96)])
        + radial("vignette", [(0, "#000", 0), (0.62, "#000", 0.05), (1, "#000", 0.75)], r=0.75)
        + linear("rim", [(0, "#8a6a35"), (0.5, "#e5b964"), (1, "#8a6a35")], x2=1, y2=0)
        + f'<radialGradient id="ray" gradientUnits="userSpaceOnUse" cx="{w * 0.53:.0f}" cy="{h * 0.37:.0f}" r="620">'
          '<stop offset="0" stop-color="#ffd9a0" stop-opacity="0.2"/><stop offset="1" stop-color="#ffd9a0" '
          'stop-opacity="0"/></radialGradient>'
        + blur("soft", 14) + blur("fog", 22) + blur("glow", 3) + blur("cloud", 9)
    )
    body = [f'<rect width="{w}" height="{h}" fill="url(#sky)"/>']
    for _ in range(170):
        x, y = rng.uniform(0, w), rng.uniform(0, h * 0.5)
        r = rng.choice([0.5, 0.6, 0.8, 1.0, 1.3])
        body.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r}" fill="#fff6e0" opacity="{rng.uniform(0.25, 0.9):.2f}"/>')
    mx, my = w * 0.53, h * 0.37
    for i in range(12):
        angle = math.radians(i * 30 + rng.uniform(-9, 9))
        far, spread = 620, math.radians(rng.uniform(1.2, 2.6))
        x1, y1 = mx + far * math.cos(angle - spread), my + far * math.sin(angle - spread)
        x2, y2 = mx + far * math.cos(angle + spread), my + far * math.sin(angle + spread)
        body.append(f'<path d="M{mx:.0f},{my:.0f} L{x1:.0f},{y1:.0f} L{x2:.0f},{y2:.0f} Z" fill="url(#ray)" '
                    f'opacity="{rng.uniform(0.35, 0.7):.2f}"/>')
    for cx, cy, rx, ry, colour, opacity in ((0.2, 0.2, 330, 22, "#4d4466", 0.55), (0.78, 0.16, 360, 20, "#4d4466", 0.5),
                                            (0.42, 0.3, 260, 14, "#8a6a70", 0.45), (0.7, 0.33, 300, 16, "#8a6a70", 0.4),
                                            (0.12, 0.42, 280, 18, "#5a4a66", 0.45), (0.9, 0.44, 260, 16, "#5a4a66", 0.4)):
        body.append(f'<ellipse cx="{w * cx:.0f}" cy="{h * cy:.0f}" rx="{rx}" ry="{ry}" fill="{colour}" '
                    f'opacity="{opacity}" filter="url(#cloud)"/>')
    body.append(f'<circle cx="{mx:.0f}" cy="{my:.0f}" r="330" fill="url(#moon)"/>')
    body.append(f'<circle cx="{w * 0.53:.0f}" cy="{h * 0.37:.0f}" r="46" fill="#ffe9bf" opacity="0.92"/>')
    body.append(f'<circle cx="{w * 0.53 - 14:.0f}" cy="{h * 0.37 - 10:.0f}" r="9" fill="#f3cf92" opacity="0.5"/>')
    body.append(f'<circle cx="{w * 0.53 + 16:.0f}" cy="{h * 0.37 + 14:.0f}" r="6" fill="#f3cf92" opacity="0.45"/>')

    layers = [(h * 0.53, 120, "#4a3a5c", 0.85), (h * 0.61, 90, "#2b2640", 1), (h * 0.7, 60, "#181a2a", 1),
              (h * 0.8, 40, "#0c0e18", 1)]
    ridges = random.Random(20261215)
    for index, (base, rough, colour, opacity) in enumerate(layers):
        ridge = _ridge(ridges, w, base, rough, steps=6, decay=0.58)
        top = min(y for _, y in ridge)
        body.append(f'<linearGradient id="layer{index}" gradientUnits="userSpaceOnUse" x1="0" y1="{top:.0f}" x2="0" '
                    f'y2="{h}"><stop offset="0" stop-color="{colour}"/><stop offset="0.6" '
                    f'stop-color="{_mix(colour, "#05060c", 0.6)}"/></linearGradient>')
        body.append(f'<path d="{_ridge_path(ridge, w, h)}" fill="url(#layer{index})" opacity="{opacity}"/>')
        if index < 2:
            rim = " ".join(f"{'M' if i == 0 else 'L'}{x:.1f},{y:.1f}" for i, (x, y) in enumerate(ridge))
            body.append(f'<path d="{rim}" fill="none" stroke="#f3b877" stroke-width="1.2" opacity="{0.35 - index * 0.15}"/>')
        if index == 2:
            for _ in range(9):
                x = rng.uniform(60, w - 60)
                if w * 0.36 < x < w * 0.66:
                    continue
                y = min(ridge, key=lambda p: abs(p[0] - x))[1] + rng.uniform(14, 60)
                body.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="9" fill="#ff8a3c" opacity="0.35" filter="url(#glow)"/>')
                body.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="1.8" fill="#ffd08a"/>')
        if index == 1:
            body.append(f'<rect y="{h * 0.45:.0f}" width="{w}" height="{h * 0.3:.0f}" fill="url(#haze)" opacity="0.5"/>')
            body.append(f'<ellipse cx="{w * 0.3:.0f}" cy="{h * 0.64:.0f}" rx="420" ry="26" fill="#b9a6c4" '
                        f'opacity="0.18" filter="url(#fog)"/>')
        if index == 2:
            crag = (f'M{w * 0.36:.0f},{h} L{w * 0.40:.0f},{h * 0.70:.0f} L{w * 0.43:.0f},{h * 0.655:.0f} '
                    f'L{w * 0.435:.0f},{h * 0.602:.0f} L{w * 0.565:.0f},{h * 0.602:.0f} L{w * 0.585:.0f},{h * 0.66:.0f} '
                    f'L{w * 0.62:.0f},{h * 0.71:.0f} L{w * 0.67:.0f},{h} Z')
            body.append(f'<path d="{crag}" fill="#0b0c15"/>')
            ground = h * 0.605
            body.append(f'<g fill="#0a0b13">{_castle(w * 0.5, ground, 1.25)}</g>')
            body.append(f'<g filter="url(#glow)">{_castle_lights(w * 0.5, ground, 1.25, rng)}</g>')
            body.append(_castle_lights(w * 0.5, ground, 1.25, random.Random(7)))
    body.append(f'<ellipse cx="{w * 0.7:.0f}" cy="{h * 0.8:.0f}" rx="520" ry="30" fill="#9c8fb6" '
                f'opacity="0.16" filter="url(#fog)"/>')
    for _ in range(60):
        x, y = rng.uniform(0, w), rng.uniform(h * 0.55, h)
        r = rng.uniform(0.8, 2.2)
        body.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.1f}" fill="#ffb45a" '
                    f'opacity="{rng.uniform(0.3, 0.85):.2f}" filter="url(#glow)"/>')
    body.append(f'<rect y="{h * 0.52:.0f}" width="{w}" height="{h * 0.48:.0f}" fill="url(#ground)"/>')
    body.append(f'<rect width="{w}" height="{h}" fill="url(#vignette)"/>')
    body.append(f'<rect x="0" y="{h - 1.5}" width="{w}" height="1.5" fill="url(#rim)" opacity="0.7"/>')
    body.append(f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" fill="none" stroke="#5b4527" stroke-width="1"/>')
    return svg(w, h, "".join(body), defs)


# ---------------------------------------------------------------------------------------------------
# Plate buttons (stretched under their text)

PLATES = {
    "yellow": {"top": "#ffe9a8", "mid": "#f3b53f", "low": "#b06a14", "rim_hi": "#fff4cf", "rim_lo": "#6a3d08",
               "line": "#fff6d8"},
    "blue": {"top": "#5fb0ff", "mid": "#1f73db", "low": "#0a3d8c", "rim_hi": "#b9dcff", "rim_lo": "#06244f",
             "line": "#cfe6ff"},
    "gray": {"top": "#c3c9d1", "mid": "#8d96a2", "low": "#5a616c", "rim_hi": "#eef1f5", "rim_lo": "#363b43",
             "line": "#f2f4f7"},
}

STATE_LIGHT = {"normal": 0.0, "hovered": 0.16, "hover": 0.16, "push": -0.14, "pushed": -0.14, "gray": 0.0}


def _mix(colour, other, amount):
    a = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(other[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * amount):02x}" for x, y in zip(a, b))


def _shade(colour, light):
    return _mix(colour, "#ffffff", light) if light >= 0 else _mix(colour, "#000000", -light)


def _grey(colour):
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    v = round(0.3 * r + 0.59 * g + 0.11 * b)
    return f"#{v:02x}{v:02x}{v:02x}"


def plate_button(w, h, palette, state, ornate=False):
    p = dict(PLATES[palette])
    if state in ("gray", "disabled", "disable"):
        p = {k: _grey(v) for k, v in p.items()}
        p = {k: _mix(v, "#6c7079", 0.35) for k, v in p.items()}
    light = STATE_LIGHT.get(state, 0.0)
    p = {k: _shade(v, light) for k, v in p.items()}
    pushed = state in ("push", "pushed")
    r = min(h * 0.2, 12)
    fill_stops = [(0, p["top"]), (0.48, p["mid"]), (1, p["low"])]
    if pushed:
        fill_stops = [(0, p["low"]), (0.55, p["mid"]), (1, p["top"])]
    defs = (linear("fill", fill_stops) + linear("rim", [(0, p["rim_hi"]), (1, p["rim_lo"])])
            + linear("gloss", [(0, "#ffffff", 0.55), (1, "#ffffff", 0)]) + blur("halo", 4))
    body = []
    if state in ("hovered", "hover"):
        body.append(f'<rect x="3" y="3" width="{w - 6}" height="{h - 6}" rx="{r}" fill="{p["mid"]}" '
                    f'opacity="0.55" filter="url(#halo)"/>')
    body.append(f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="{r}" fill="url(#rim)"/>')
    body.append(f'<rect x="3" y="3" width="{w - 6}" height="{h - 6}" rx="{max(r - 2, 1)}" fill="url(#fill)"/>')
    if not pushed:
        body.append(f'<rect x="5" y="4" width="{w - 10}" height="{(h - 8) * 0.45:.1f}" rx="{max(r - 3, 1)}" '
                    f'fill="url(#gloss)" opacity="0.7"/>')
    body.append(f'<rect x="4.5" y="4.5" width="{w - 9}" height="{h - 9}" rx="{max(r - 3, 1)}" fill="none" '
                f'stroke="{p["line"]}" stroke-opacity="0.45" stroke-width="1"/>')
    if ornate:
        cy = h / 2
        for cx in (16, w - 16):
            body.append(f'<path d="M{cx - 6},{cy} L{cx},{cy - 7} L{cx + 6},{cy} L{cx},{cy + 7} Z" '
                        f'fill="{p["rim_lo"]}" opacity="0.55"/>')
        body.append(f'<rect x="9.5" y="9.5" width="{w - 19}" height="{h - 19}" rx="{max(r - 6, 1)}" fill="none" '
                    f'stroke="{p["rim_lo"]}" stroke-opacity="0.35" stroke-width="1"/>')
    return svg(w, h, "".join(body), defs)


def white_button(w, h, pushed):
    top, low = ("#ffffff", "#eef2f7") if not pushed else ("#dfe7f1", "#f4f7fb")
    border = "#b8c6d8" if not pushed else "#006dd9"
    defs = linear("fill", [(0, top), (1, low)])
    body = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="6" fill="url(#fill)" stroke="{border}" '
            f'stroke-width="1.5"/>'
            f'<rect x="3" y="{h - 4}" width="{w - 6}" height="1.2" fill="#000" opacity="0.06"/>')
    return svg(w, h, body, defs)


def edit_box(w, h, disabled):
    fill = "#ffffff" if not disabled else "#e4e1da"
    border = "#a9976f" if not disabled else "#c9c2b3"
    body = (f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="5" fill="{fill}" stroke="{border}" '
            f'stroke-width="1.5"/>'
            f'<rect x="3" y="3" width="{w - 6}" height="2" rx="1" fill="#000" opacity="0.06"/>')
    return svg(w, h, body)


# ---------------------------------------------------------------------------------------------------
# Round action buttons and glyphs


def _glyph(kind, cx, cy, s, colour):
    """A glyph centred on cx, cy; s is the glyph's half size."""
    if kind == "play":
        return (f'<path d="M{cx - s * 0.45},{cy - s * 0.7} L{cx + s * 0.75},{cy} L{cx - s * 0.45},{cy + s * 0.7} Z" '
                f'fill="{colour}" stroke="{colour}" stroke-width="{s * 0.12:.1f}" stroke-linejoin="round"/>')
    if kind == "pause":
        bw = s * 0.34
        return (f'<rect x="{cx - s * 0.55}" y="{cy - s * 0.65}" width="{bw}" height="{s * 1.3}" rx="{bw * 0.25}" fill="{colour}"/>'
                f'<rect x="{cx + s * 0.55 - bw}" y="{cy - s * 0.65}" width="{bw}" height="{s * 1.3}" rx="{bw * 0.25}" fill="{colour}"/>')
    if kind == "download":
        sw = s * 0.2
        return (f'<path d="M{cx},{cy - s * 0.75} L{cx},{cy + s * 0.25} M{cx - s * 0.45},{cy - s * 0.15} L{cx},{cy + s * 0.3} '
                f'L{cx + s * 0.45},{cy - s * 0.15}" fill="none" stroke="{colour}" stroke-width="{sw:.1f}" '
                f'stroke-linecap="round" stroke-linejoin="round"/>'
                f'<path d="M{cx - s * 0.7},{cy + s * 0.3} L{cx - s * 0.7},{cy + s * 0.7} L{cx + s * 0.7},{cy + s * 0.7} '
                f'L{cx + s * 0.7},{cy + s * 0.3}" fill="none" stroke="{colour}" stroke-width="{sw:.1f}" '
                f'stroke-linecap="round" stroke-linejoin="round"/>')
    if kind == "close":
        return (f'<path d="M{cx - s},{cy - s} L{cx + s},{cy + s} M{cx + s},{cy - s} L{cx - s},{cy + s}" '
                f'stroke="{colour}" stroke-width="{max(s * 0.28, 1.6):.1f}" stroke-linecap="round"/>')
    if kind == "minimise":
        return (f'<path d="M{cx - s},{cy + s * 0.35} L{cx + s},{cy + s * 0.35}" stroke="{colour}" '
                f'stroke-width="{max(s * 0.28, 1.6):.1f}" stroke-linecap="round"/>')
    if kind == "gear":
        teeth = []
        for i in range(8):
            a = i * math.pi / 4
            teeth.append(f'<rect x="{cx - s * 0.17:.2f}" y="{cy - s:.2f}" width="{s * 0.34:.2f}" height="{s * 0.45:.2f}" '
                         f'rx="{s * 0.06:.2f}" fill="{colour}" transform="rotate({math.degrees(a):.0f} {cx} {cy})"/>')
        return ("".join(teeth) + f'<circle cx="{cx}" cy="{cy}" r="{s * 0.68:.2f}" fill="{colour}"/>'
                f'<circle cx="{cx}" cy="{cy}" r="{s * 0.28:.2f}" fill="#1a1f2e"/>')
    if kind == "folder":
        return (f'<path d="M{cx - s},{cy - s * 0.6} L{cx - s * 0.3},{cy - s * 0.6} L{cx - s * 0.1},{cy - s * 0.35} '
                f'L{cx + s},{cy - s * 0.35} L{cx + s},{cy + s * 0.7} L{cx - s},{cy + s * 0.7} Z" fill="{colour}" '
                f'opacity="0.55"/>'
                f'<path d="M{cx - s},{cy - s * 0.15} L{cx + s * 1.05},{cy - s * 0.15} L{cx + s * 0.85},{cy + s * 0.7} '
                f'L{cx - s},{cy + s * 0.7} Z" fill="{colour}"/>')
    if kind == "question":
        return (f'<text x="{cx}" y="{cy + s * 0.48:.1f}" font-family="{SANS}" font-weight="bold" '
                f'font-size="{s * 1.45:.1f}" text-anchor="middle" fill="{colour}">?</text>')
    if kind == "check":
        return (f'<path d="M{cx - s * 0.6},{cy} L{cx - s * 0.15},{cy + s * 0.5} L{cx + s * 0.7},{cy - s * 0.5}" '
                f'fill="none" stroke="{colour}" stroke-width="{s * 0.26:.1f}" stroke-linecap="round" '
                f'stroke-linejoin="round"/>')
    raise ValueError(kind)


def round_button(size, glyph, state, accent="gold"):
    c = size / 2
    disabled = state in ("disabled", "disable", "gray")
    hot = state in ("hovered", "hover")
    pushed = state in ("push", "pushed")
    ring_hi, ring_lo = ("#ffe7a3", "#8a5a14") if accent == "gold" else ("#b9dcff", "#0a3d8c")
    face_hi, face_lo = ("#2a3148", "#0d101b")
    glyph_colour = "#ffd98a" if accent == "gold" else "#d5e9ff"
    if hot:
        ring_hi, face_hi, glyph_colour = "#fff6d6", "#3a4466", "#ffffff"
    if pushed:
        face_hi, face_lo = face_lo, face_hi
    if disabled:
        ring_hi, ring_lo, face_hi, face_lo, glyph_colour = "#9aa0a8", "#4a4e55", "#3a3d44", "#24262b", "#8d9198"
    defs = (linear("ring", [(0, ring_hi), (1, ring_lo)]) + radial("face", [(0, face_hi), (1, face_lo)], cy=0.35, r=0.7)
            + radial("glow", [(0, "#ffc56b", 0.7), (1, "#ffc56b", 0)]))
    body = []
    if hot:
        body.append(f'<circle cx="{c}" cy="{c}" r="{c}" fill="url(#glow)"/>')
    body.append(f'<circle cx="{c}" cy="{c}" r="{c * 0.86:.1f}" fill="url(#ring)"/>')
    body.append(f'<circle cx="{c}" cy="{c}" r="{c * 0.76:.1f}" fill="url(#face)"/>')
    body.append(f'<path d="M{c * 0.4:.1f},{c * 0.62:.1f} A{c * 0.7:.1f},{c * 0.7:.1f} 0 0 1 {c * 1.6:.1f},{c * 0.62:.1f}" '
                f'fill="none" stroke="#fff" stroke-opacity="{0.1 if disabled else 0.22}" stroke-width="{c * 0.06:.1f}"/>')
    body.append(_glyph(glyph, c, c + (1 if pushed else 0), c * 0.42, glyph_colour))
    return svg(size, size, "".join(body), defs)


def caption_icon(size, glyph, hovered):
    c = size / 2
    body = []
    colour = "#c9ccd6"
    if hovered:
        bg = "#c63535" if glyph == "close" else "#ffffff"
        opacity = 0.9 if glyph == "close" else 0.12
        body.append(f'<rect x="2" y="2" width="{size - 4}" height="{size - 4}" rx="5" fill="{bg}" opacity="{opacity}"/>')
        colour = "#ffffff" if glyph == "close" else "#ffd98a"
    body.append(_glyph(glyph, c, c, size * 0.22 if glyph != "gear" else size * 0.3, colour))
    return svg(size, size, "".join(body))


def small_close(w, h, hovered):
    colour = "#c63535" if hovered else "#9c8a6c"
    return svg(w, h, _glyph("close", w / 2, h / 2, min(w, h) * 0.32, colour))


def help_icon(size):
    c = size / 2
    return svg(size, size, f'<circle cx="{c}" cy="{c}" r="{c - 1}" fill="#006dd9"/>'
                           + _glyph("question", c, c, c * 0.82, "#ffffff"))


def radio(size, selected):
    c = size / 2
    body = (f'<circle cx="{c}" cy="{c}" r="{c - 2}" fill="#ffffff" stroke="{"#006dd9" if selected else "#a9976f"}" '
            f'stroke-width="2"/>')
    if selected:
        body += f'<circle cx="{c}" cy="{c}" r="{c * 0.42:.1f}" fill="#006dd9"/>'
    return svg(size, size, body)


def checkbox(size, checked):
    fill = "#006dd9" if checked else "#ffffff"
    border = "#006dd9" if checked else "#a9976f"
    body = f'<rect x="2" y="2" width="{size - 4}" height="{size - 4}" rx="5" fill="{fill}" stroke="{border}" stroke-width="2"/>'
    if checked:
        body += _glyph("check", size / 2, size / 2, size * 0.36, "#ffffff")
    return svg(size, size, body)


def scroll_part(w, h, part, hovered):
    r = min(w, h) / 2
    if part == "thumb":
        colour, opacity = ("#d8a84a", 0.95) if hovered else ("#a89066", 0.8)
        inset = 3
    else:
        colour, opacity = ("#000000", 0.16) if hovered else ("#000000", 0.08)
        inset = 4
    if w < h:
        rect = f'x="{inset}" y="1" width="{w - 2 * inset}" height="{h - 2}"'
        rr = (w - 2 * inset) / 2
    else:
        rect = f'x="1" y="{inset}" width="{w - 2}" height="{h - 2 * inset}"'
        rr = (h - 2 * inset) / 2
    return svg(w, h, f'<rect {rect} rx="{max(rr, 1)}" fill="{colour}" opacity="{opacity}"/>')


# ---------------------------------------------------------------------------------------------------
# Panels and window parts


def _frame(w, h, r, gold_opacity=1.0):
    corner = []
    for x, y, sx, sy in ((14, 14, 1, 1), (w - 14, 14, -1, 1), (14, h - 14, 1, -1), (w - 14, h - 14, -1, -1)):
        corner.append(f'<path d="M{x},{y + sy * 26} L{x},{y} L{x + sx * 26},{y}" fill="none" stroke="url(#gold)" '
                      f'stroke-width="2.2" opacity="{gold_opacity}"/>')
        corner.append(f'<path d="M{x + sx * 7},{y + sy * 1} L{x + sx * 13},{y + sy * 7} L{x + sx * 7},{y + sy * 13} '
                      f'L{x + sx * 1},{y + sy * 7} Z" fill="url(#gold)" opacity="{gold_opacity}"/>')
    return (f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 3}" rx="{r}" fill="none" stroke="url(#gold)" '
            f'stroke-width="3" opacity="{gold_opacity}"/>'
            f'<rect x="7.5" y="7.5" width="{w - 15}" height="{h - 15}" rx="{max(r - 5, 2)}" fill="none" '
            f'stroke="url(#gold)" stroke-width="1" opacity="{0.6 * gold_opacity}"/>' + "".join(corner))


GOLD_DEFS = linear("gold", [(0, "#f7dc9a"), (0.5, "#c08a34"), (1, "#7a5218")], x2=1, y2=1)


def parchment_panel(w, h, column=0):
    r = 12
    defs = (GOLD_DEFS + linear("paper", [(0, "#fbf5e6"), (0.6, "#f1e6cc"), (1, "#e6d5b1")])
            + radial("burn", [(0, "#000", 0), (0.75, "#5a3a10", 0.04), (1, "#5a3a10", 0.22)], r=0.72)
            + '<filter id="grain" x="0" y="0" width="100%" height="100%">'
              '<feTurbulence type="fractalNoise" baseFrequency="0.9" numOctaves="2" seed="4"/>'
              '<feColorMatrix type="matrix" values="0 0 0 0 0.35  0 0 0 0 0.25  0 0 0 0 0.1  0 0 0 0.08 0"/>'
              '</filter>'
            + f'<clipPath id="clip"><rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{r}"/></clipPath>')
    body = [f'<g clip-path="url(#clip)">',
            f'<rect width="{w}" height="{h}" fill="url(#paper)"/>',
            f'<rect width="{w}" height="{h}" filter="url(#grain)"/>']
    if column:
        body.append(f'<rect x="0" y="0" width="{column}" height="{h}" fill="#6b4a1a" opacity="0.07"/>')
        body.append(f'<rect x="{column}" y="24" width="1.2" height="{h - 48}" fill="#a9834a" opacity="0.45"/>')
    body.append(f'<rect width="{w}" height="{h}" fill="url(#burn)"/>')
    body.append(f'<path d="M{w * 0.3:.0f},58 L{w * 0.7:.0f},58" stroke="url(#gold)" stroke-width="1" opacity="0.5"/>')
    body.append("</g>")
    body.append(_frame(w, h, r))
    return svg(w, h, "".join(body), defs)


def dark_panel(w, h, pattern=False):
    r = 12
    defs = (GOLD_DEFS + linear("stone", [(0, "#232a40"), (0.55, "#151a29"), (1, "#0c0f18")])
            + radial("light", [(0, "#f0b43c", 0.22), (1, "#f0b43c", 0)], cx=0.5, cy=0.0, r=0.6)
            + f'<clipPath id="clip"><rect x="2" y="2" width="{w - 4}" height="{h - 4}" rx="{r}"/></clipPath>'
            + '<pattern id="lattice" width="28" height="28" patternUnits="userSpaceOnUse">'
              '<path d="M14,0 L28,14 L14,28 L0,14 Z" fill="none" stroke="#f0c878" stroke-width="0.8" opacity="0.12"/>'
              '<circle cx="14" cy="14" r="1.2" fill="#f0c878" opacity="0.18"/></pattern>')
    body = [f'<g clip-path="url(#clip)">', f'<rect width="{w}" height="{h}" fill="url(#stone)"/>']
    if pattern:
        body.append(f'<rect width="{w}" height="{h}" fill="url(#lattice)"/>')
    body.append(f'<rect width="{w}" height="{h}" fill="url(#light)"/>')
    rng = random.Random(w * 1000 + h)
    ridge = _ridge(rng, w, h * 0.86, 18, steps=7)
    body.append(f'<path d="{_ridge_path(ridge, w, h)}" fill="#05070c" opacity="0.55"/>')
    body.append("</g>")
    body.append(_frame(w, h, r, 0.9))
    return svg(w, h, "".join(body), defs)


def shadow(size, border):
    inner = size - 2 * border
    defs = blur("s", border / 3)
    return svg(size, size, f'<rect x="{border * 0.8}" y="{border * 0.9}" width="{inner + border * 0.4}" '
                           f'height="{inner + border * 0.4}" rx="10" fill="#000" opacity="0.6" filter="url(#s)"/>', defs)


def caption_strip(w, h):
    defs = (linear("strip", [(0, "#000", 0.7), (1, "#000", 0.35)])
            + linear("line", [(0, "#c08a34", 0), (0.5, "#e5b964", 0.8), (1, "#c08a34", 0)], x2=1, y2=0))
    return svg(w, h, f'<rect width="{w}" height="{h}" fill="url(#strip)"/>'
                     f'<rect y="{h - 1}" width="{w}" height="1" fill="url(#line)"/>', defs)


def predownload_panel(w, h):
    defs = (GOLD_DEFS + linear("fill", [(0, "#1d2338", 0.92), (1, "#0b0e18", 0.92)])
            + linear("edge", [(0, "#e5b964", 0), (0.5, "#e5b964", 0.9), (1, "#e5b964", 0)], x2=1, y2=0))
    return svg(w, h, f'<rect x="1" y="1" width="{w - 2}" height="{h - 2}" rx="8" fill="url(#fill)" '
                     f'stroke="#a37a38" stroke-opacity="0.7" stroke-width="1"/>'
                     f'<rect x="12" y="1" width="{w - 24}" height="1.5" fill="url(#edge)"/>', defs)


def dot(size, filled):
    c = size / 2
    if filled:
        return svg(size, size, f'<circle cx="{c}" cy="{c}" r="{c - 1.5}" fill="#f5c76a" stroke="#fff1c4" stroke-width="1"/>')
    return svg(size, size, f'<circle cx="{c}" cy="{c}" r="{c - 2}" fill="#000" fill-opacity="0.35" stroke="#f5c76a" '
                           f'stroke-opacity="0.8" stroke-width="1.5"/>')


def diamond(size, colour="#ffffff"):
    c = size / 2
    return svg(size, size, f'<path d="M{c},0.5 L{size - 0.5},{c} L{c},{size - 0.5} L0.5,{c} Z" fill="{colour}"/>')


def finish_badge(size):
    c = size / 2
    defs = linear("ring", [(0, "#fff1c4"), (1, "#8a5a14")]) + radial("face", [(0, "#2fbf8f"), (1, "#0d6b4d")])
    return svg(size, size, f'<circle cx="{c}" cy="{c}" r="{c - 1}" fill="url(#ring)"/>'
                           f'<circle cx="{c}" cy="{c}" r="{c - 4}" fill="url(#face)"/>'
                           + _glyph("check", c, c, c * 0.5, "#ffffff"), defs)


def _crest(cx, cy, s, fill, stroke):
    """The game's crest: a shield holding a crowned flame."""
    shield = (f'M{cx},{cy - s} L{cx + s * 0.8},{cy - s * 0.7} L{cx + s * 0.8},{cy + s * 0.05} '
              f'Q{cx + s * 0.8},{cy + s * 0.75} {cx},{cy + s} Q{cx - s * 0.8},{cy + s * 0.75} {cx - s * 0.8},{cy + s * 0.05} '
              f'L{cx - s * 0.8},{cy - s * 0.7} Z')
    flame = (f'M{cx},{cy - s * 0.55} Q{cx + s * 0.42},{cy - s * 0.05} {cx + s * 0.25},{cy + s * 0.35} '
             f'Q{cx + s * 0.1},{cy + s * 0.6} {cx},{cy + s * 0.62} Q{cx - s * 0.1},{cy + s * 0.6} {cx - s * 0.25},{cy + s * 0.35} '
             f'Q{cx - s * 0.42},{cy - s * 0.05} {cx},{cy - s * 0.55} Z')
    return (f'<path d="{shield}" fill="{fill}" stroke="{stroke}" stroke-width="{max(s * 0.08, 1):.1f}" stroke-linejoin="round"/>'
            f'<path d="{flame}" fill="#ffcf6b"/>'
            f'<path d="M{cx},{cy - s * 0.2} Q{cx + s * 0.18},{cy + s * 0.15} {cx},{cy + s * 0.45} '
            f'Q{cx - s * 0.18},{cy + s * 0.15} {cx},{cy - s * 0.2} Z" fill="#fff3d0"/>')


def app_icon(size):
    defs = linear("shield", [(0, "#3a4466"), (1, "#121629")])
    return svg(size, size, _crest(size / 2, size / 2, size * 0.46, "url(#shield)", "#f0b43c"), defs)


LOGO_SUBTITLES = {
    None: ("THE EMBER THRONE", SERIF, 15, 7),
    "en": ("THE EMBER THRONE", SERIF, 15, 7),
    "ja": ("ヴァルネス　残火の玉座", CJK, 18, 3),
    "zh_CN": ("瓦尔内斯 · 余烬王座", CJK, 19, 3),
    "zh_TW": ("瓦爾內斯 · 餘燼王座", CJK, 19, 3),
}


def logo(w, h, language=None):
    subtitle, family, size, spacing = LOGO_SUBTITLES[language]
    defs = (linear("letters", [(0, "#fff4cf"), (0.45, "#f3c160"), (0.55, "#c98a2a"), (1, "#f7d98f")])
            + linear("shield", [(0, "#3a4466"), (1, "#121629")])
            + linear("rule", [(0, "#e5b964", 0), (0.5, "#e5b964", 1), (1, "#e5b964", 0)], x2=1, y2=0)
            + '<filter id="drop" x="-20%" y="-20%" width="140%" height="160%">'
              '<feGaussianBlur in="SourceAlpha" stdDeviation="3"/><feOffset dy="3" result="b"/>'
              '<feFlood flood-color="#000" flood-opacity="0.75"/><feComposite in2="b" operator="in"/>'
              '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>'
            + radial("aura", [(0, "#f08a3c", 0.35), (1, "#f08a3c", 0)]))
    cx = 78
    body = [f'<ellipse cx="{w / 2}" cy="{h * 0.5}" rx="{w * 0.5}" ry="{h * 0.48}" fill="url(#aura)"/>',
            f'<g filter="url(#drop)">{_crest(cx, h * 0.46, 56, "url(#shield)", "#f0b43c")}',
            f'<text x="{cx + 70}" y="{h * 0.56:.0f}" font-family="{SERIF}" font-weight="bold" font-size="52" '
            f'letter-spacing="3" fill="url(#letters)" stroke="#3a2306" stroke-width="1.4">VARNETH</text>',
            f'<rect x="{cx + 72}" y="{h * 0.66:.0f}" width="{w - cx - 90}" height="1.4" fill="url(#rule)"/>',
            f'<text x="{(cx + 72 + w - 18) / 2:.0f}" y="{h * 0.66 + size + 8:.0f}" font-family="{family}" '
            f'font-size="{size}" letter-spacing="{spacing}" text-anchor="middle" fill="#f3e3bf">{subtitle}</text>',
            '</g>']
    return svg(w, h, "".join(body), defs)


# ---------------------------------------------------------------------------------------------------
# Community buttons


def _community_glyph(name, c, colour):
    s = c * 0.5
    letter = {"Bahamut": "B", "cafenaver": "N", "facebook": "f", "mycard": "M", "Reddit": "r", "twitter": "t",
              "vk": "vk"}.get(name)
    if letter:
        size = s * (1.6 if len(letter) == 1 else 1.15)
        return (f'<text x="{c}" y="{c + size * 0.36:.1f}" font-family="{SANS}" font-weight="bold" font-size="{size:.1f}" '
                f'text-anchor="middle" fill="{colour}">{letter}</text>')
    if name == "faq":
        return _glyph("question", c, c, s * 1.1, colour)
    if name in ("youtube", "appmedia"):
        rx = s * 0.3 if name == "youtube" else s * 0.15
        return (f'<rect x="{c - s}" y="{c - s * 0.68:.1f}" width="{2 * s}" height="{s * 1.36:.1f}" rx="{rx:.1f}" '
                f'fill="none" stroke="{colour}" stroke-width="{s * 0.16:.1f}"/>' + _glyph("play", c + s * 0.05, c, s * 0.55, colour))
    if name == "discord":
        return (f'<path d="M{c - s},{c - s * 0.6} Q{c - s},{c - s * 0.85} {c - s * 0.7},{c - s * 0.85} L{c + s * 0.7},{c - s * 0.85} '
                f'Q{c + s},{c - s * 0.85} {c + s},{c - s * 0.6} L{c + s},{c + s * 0.3} Q{c + s},{c + s * 0.55} {c + s * 0.7},{c + s * 0.55} '
                f'L{c - s * 0.1},{c + s * 0.55} L{c - s * 0.55},{c + s * 0.95} L{c - s * 0.5},{c + s * 0.55} '
                f'Q{c - s},{c + s * 0.55} {c - s},{c + s * 0.3} Z" fill="{colour}"/>'
                f'<circle cx="{c - s * 0.38}" cy="{c - s * 0.15}" r="{s * 0.15}" fill="#141a2b"/>'
                f'<circle cx="{c + s * 0.38}" cy="{c - s * 0.15}" r="{s * 0.15}" fill="#141a2b"/>')
    if name == "facebookgroup":
        return (f'<circle cx="{c - s * 0.4}" cy="{c - s * 0.35}" r="{s * 0.3}" fill="{colour}"/>'
                f'<circle cx="{c + s * 0.4}" cy="{c - s * 0.35}" r="{s * 0.3}" fill="{colour}"/>'
                f'<path d="M{c - s},{c + s * 0.7} Q{c - s},{c} {c - s * 0.4},{c} Q{c},{c} {c},{c + s * 0.4} '
                f'Q{c},{c} {c + s * 0.4},{c} Q{c + s},{c} {c + s},{c + s * 0.7} Z" fill="{colour}"/>')
    if name == "Instagram":
        return (f'<rect x="{c - s * 0.8}" y="{c - s * 0.8}" width="{s * 1.6}" height="{s * 1.6}" rx="{s * 0.45}" fill="none" '
                f'stroke="{colour}" stroke-width="{s * 0.16:.1f}"/>'
                f'<circle cx="{c}" cy="{c}" r="{s * 0.38}" fill="none" stroke="{colour}" stroke-width="{s * 0.16:.1f}"/>'
                f'<circle cx="{c + s * 0.45}" cy="{c - s * 0.45}" r="{s * 0.1}" fill="{colour}"/>')
    return _launcher_glyph(name, c, s, colour)


def _launcher_glyph(kind, c, s, colour):
    if kind == "globe":
        return (f'<circle cx="{c}" cy="{c}" r="{s * 0.85}" fill="none" stroke="{colour}" stroke-width="{s * 0.13:.1f}"/>'
                f'<ellipse cx="{c}" cy="{c}" rx="{s * 0.38}" ry="{s * 0.85}" fill="none" stroke="{colour}" stroke-width="{s * 0.1:.1f}"/>'
                f'<path d="M{c - s * 0.85},{c} L{c + s * 0.85},{c}" stroke="{colour}" stroke-width="{s * 0.1:.1f}"/>')
    if kind == "shield":
        return _crest(c, c, s * 0.9, "none", colour)
    if kind == "sword":
        return (f'<path d="M{c},{c - s} L{c + s * 0.14},{c + s * 0.35} L{c - s * 0.14},{c + s * 0.35} Z" fill="{colour}"/>'
                f'<rect x="{c - s * 0.5}" y="{c + s * 0.35}" width="{s}" height="{s * 0.14}" fill="{colour}"/>'
                f'<rect x="{c - s * 0.08}" y="{c + s * 0.49}" width="{s * 0.16}" height="{s * 0.4}" fill="{colour}"/>')
    if kind == "scroll":
        return (f'<rect x="{c - s * 0.6}" y="{c - s * 0.75}" width="{s * 1.2}" height="{s * 1.5}" rx="{s * 0.12}" fill="none" '
                f'stroke="{colour}" stroke-width="{s * 0.14:.1f}"/>'
                + "".join(f'<path d="M{c - s * 0.35},{c + dy * s:.1f} L{c + s * 0.35},{c + dy * s:.1f}" stroke="{colour}" '
                          f'stroke-width="{s * 0.1:.1f}"/>' for dy in (-0.35, 0, 0.35)))
    if kind == "crown":
        return (f'<path d="M{c - s * 0.85},{c + s * 0.55} L{c - s * 0.85},{c - s * 0.45} L{c - s * 0.4},{c} L{c},{c - s * 0.7} '
                f'L{c + s * 0.4},{c} L{c + s * 0.85},{c - s * 0.45} L{c + s * 0.85},{c + s * 0.55} Z" fill="{colour}"/>')
    raise ValueError(kind)


def community_icon(size, name, state):
    c = size / 2
    hot = state == "hovered"
    gray = state == "gray"
    ring = "#f7d98f" if hot else ("#7d8088" if gray else "#b88a3e")
    face_hi, face_lo = ("#34405f", "#141a2b") if not gray else ("#3a3d44", "#202226")
    glyph = "#ffffff" if hot else ("#9a9da4" if gray else "#e9dcc0")
    defs = (radial("face", [(0, face_hi), (1, face_lo)], cy=0.3, r=0.75)
            + radial("glow", [(0, "#ffc56b", 0.55), (1, "#ffc56b", 0)]))
    body = []
    if hot:
        body.append(f'<circle cx="{c}" cy="{c}" r="{c}" fill="url(#glow)"/>')
    body.append(f'<circle cx="{c}" cy="{c}" r="{c * 0.82:.1f}" fill="url(#face)" stroke="{ring}" stroke-width="2"/>')
    body.append(_community_glyph(name, c, glyph))
    return svg(size, size, "".join(body), defs)


def plate_icon(size, glyph, hovered):
    """A small square action button: dark plate, gold rim, light glyph."""
    ring = "#f7d98f" if hovered else "#b88a3e"
    face = ("#3a4466", "#161b2c") if hovered else ("#2a3148", "#10141f")
    colour = "#ffffff" if hovered else "#ffd98a"
    defs = linear("face", [(0, face[0]), (1, face[1])])
    c = size / 2
    return svg(size, size, f'<rect x="1.5" y="1.5" width="{size - 3}" height="{size - 3}" rx="7" fill="url(#face)" '
                           f'stroke="{ring}" stroke-width="1.5"/>' + _glyph(glyph, c, c, size * 0.28, colour), defs)
