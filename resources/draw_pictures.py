#!/usr/bin/env python3
"""Draws the tray, menu, toolbar and tree pictures and the sample picture of
resources/ as SVG files.

The pictures are ours: simple shapes from this script, written once and kept
in the tree as the sources the resource compiler embeds. Run it again after a
change here (python3 resources/draw_pictures.py); it rewrites the same files.
"""
import math
import os

ROOT = os.path.dirname(os.path.abspath(__file__))

BLUE = ("#4a8de0", "#1d4f9a")
GREY = ("#b8bec7", "#6b737e")
GREEN = ("#5cc26b", "#23793a")
RED = "#d62f2f"


def svg(size, body, view=None):
    view = view or size
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {view} {view}">\n{body}</svg>\n')


def disc(colours, gid):
    light, dark = colours
    return (f'  <defs><radialGradient id="{gid}" cx="0.35" cy="0.3" r="0.8">'
            f'<stop offset="0" stop-color="{light}"/><stop offset="1" stop-color="{dark}"/>'
            f'</radialGradient></defs>\n'
            f'  <circle cx="8" cy="8" r="7.2" fill="url(#{gid})" stroke="{dark}" stroke-width="0.8"/>\n')


# The accelerator's mark: a forward chevron, doubled.
CHEVRON = ('  <path d="M4.2 4.5 L8.2 8 L4.2 11.5 M8 4.5 L12 8 L8 11.5" fill="none" stroke="#ffffff" '
           'stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>\n')


def write(folder, name, text):
    with open(os.path.join(ROOT, folder, name), "w", encoding="utf-8") as f:
        f.write(text)


def tray_icons():
    # Idle, and the first picture of every animation.
    write("client/icons", "idle.svg", svg(16, disc(BLUE, "d") + CHEVRON))
    # The program's icon: the idle picture drawn large.
    write("client/icons", "program.svg", svg(32, disc(BLUE, "d") + CHEVRON, view=16))
    # Active: an arc running round the mark, 18 pictures of 20 degrees.
    for frame in range(18):
        angle = frame * 20
        body = disc(BLUE, "d") + CHEVRON
        body += (f'  <g transform="rotate({angle} 8 8)"><path d="M8 0.9 A7.1 7.1 0 0 1 14.2 4.6" fill="none" '
                 f'stroke="#ffd34d" stroke-width="1.8" stroke-linecap="round"/></g>\n')
        write("client/icons", f"active-{frame + 1:02}.svg", svg(16, body))
    # Searching: grey, a dot travelling round, 8 pictures of 45 degrees.
    for frame in range(8):
        a = math.radians(frame * 45 - 90)
        x, y = 8 + 5.2 * math.cos(a), 8 + 5.2 * math.sin(a)
        body = disc(GREY, "d") + CHEVRON.replace("#ffffff", "#eef1f4")
        body += f'  <circle cx="{x:.2f}" cy="{y:.2f}" r="1.6" fill="#ffd34d" stroke="#8a6410" stroke-width="0.5"/>\n'
        write("client/icons", f"searching-{frame + 1}.svg", svg(16, body))
    # Direct Mode: green with a straight arrow (no acceleration), blinking.
    arrow = ('  <path d="M3.5 8 H12 M9 5 L12 8 L9 11" fill="none" stroke="{c}" stroke-width="1.9" '
             'stroke-linecap="round" stroke-linejoin="round"/>\n')
    write("client/icons", "direct-1.svg", svg(16, disc(GREEN, "d") + arrow.format(c="#ffffff")))
    write("client/icons", "direct-2.svg", svg(16, disc(GREEN, "d") + arrow.format(c="#bff0c6")))
    # Stopped after an error: grey mark crossed out in red.
    cross = (f'  <path d="M10.5 10.5 L15 15 M15 10.5 L10.5 15" stroke="{RED}" stroke-width="2.2" '
             'stroke-linecap="round"/>\n')
    write("client/icons", "stopped-error.svg", svg(16, disc(GREY, "d") + CHEVRON + cross))
    # Running with an error: the idle mark with a red badge.
    badge = (f'  <circle cx="12.3" cy="12.3" r="3.5" fill="{RED}" stroke="#ffffff" stroke-width="0.8"/>\n'
             '  <path d="M12.3 10.2 V12.6 M12.3 14.1 V14.3" stroke="#ffffff" stroke-width="1.3" '
             'stroke-linecap="round"/>\n')
    write("client/icons", "error.svg", svg(16, disc(BLUE, "d") + CHEVRON + badge))


def menu_strip():
    # The tray menu's picture strip: 22 pixels wide, the product's mark at the
    # top and the name written upwards below it, so a menu shorter than the
    # strip (it is drawn from its top) still shows both.
    body = ('  <defs><linearGradient id="s" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#1d4f9a"/><stop offset="1" stop-color="#4a8de0"/></linearGradient></defs>\n'
            '  <rect width="22" height="180" fill="url(#s)"/>\n'
            '  <text transform="translate(15.5 92) rotate(-90)" font-family="DejaVu Sans, sans-serif" '
            'font-size="11" font-weight="bold" fill="#ffffff" letter-spacing="1">Velorix</text>\n'
            '  <g transform="translate(3 3)">'
            '<path d="M2.5 3 L7 8 L2.5 13 M8 3 L12.5 8 L8 13" fill="none" stroke="#ffd34d" stroke-width="2" '
            'stroke-linecap="round" stroke-linejoin="round"/></g>\n')
    write("client/icons", "menu-strip.svg",
          '<svg xmlns="http://www.w3.org/2000/svg" width="22" height="180" viewBox="0 0 22 180">\n' + body + '</svg>\n')


def toolbar():
    # The band's button, 22 by 22: normal (207), hot (206), disabled (208).
    states = {"normal": (BLUE, "#ffffff"), "hot": (("#6aa8f0", "#2862b8"), "#ffffff"),
              "disabled": (GREY, "#eef1f4")}
    for name, (colours, mark) in states.items():
        body = disc(colours, "d") + CHEVRON.replace("#ffffff", mark)
        write("toolbar/bitmaps", f"button-{name}.svg",
              '<svg xmlns="http://www.w3.org/2000/svg" width="22" height="22" viewBox="-1 -1 18 18">\n'
              '  <rect x="-1" y="-1" width="18" height="18" fill="#ffffff"/>\n' + body + '</svg>\n')


def tree_images():
    # The programs page's tree pictures, 16 pixels each in one strip on the
    # mask colour (192, 192, 192): 0 a program, 1 an account, 2 a browser,
    # 3 Outlook, 4 Outlook Express, 5 Outlook 97/98 (MAPI).
    parts = [
        '<rect x="2" y="3" width="12" height="10" rx="1" fill="#e8edf3" stroke="#56606b"/>'
        '<rect x="2" y="3" width="12" height="3" fill="#56606b"/>',
        '<circle cx="8" cy="5.5" r="2.7" fill="#4a8de0"/><path d="M2.5 14 C3 9.5 13 9.5 13.5 14 Z" fill="#4a8de0"/>',
        '<circle cx="8" cy="8" r="6" fill="#4a8de0" stroke="#1d4f9a"/>'
        '<path d="M2 8 H14 M8 2 C5 5 5 11 8 14 M8 2 C11 5 11 11 8 14" fill="none" stroke="#ffffff" stroke-width="0.9"/>',
        '<rect x="1.5" y="4" width="13" height="9" fill="#f4c542" stroke="#8a6410"/>'
        '<path d="M1.5 4 L8 9 L14.5 4" fill="none" stroke="#8a6410"/>'
        '<rect x="1" y="2" width="6" height="6" fill="#1d4f9a"/>',
        '<rect x="1.5" y="4" width="13" height="9" fill="#bfe0ff" stroke="#1d4f9a"/>'
        '<path d="M1.5 4 L8 9 L14.5 4" fill="none" stroke="#1d4f9a"/>',
        '<rect x="1.5" y="4" width="13" height="9" fill="#f4c542" stroke="#8a6410"/>'
        '<path d="M1.5 4 L8 9 L14.5 4" fill="none" stroke="#8a6410"/>'
        '<circle cx="12.5" cy="12.5" r="3" fill="#23793a"/>',
    ]
    body = '  <rect width="96" height="16" fill="#c0c0c0"/>\n'
    for i, part in enumerate(parts):
        body += f'  <g transform="translate({16 * i} 0)">{part}</g>\n'
    write("panel/bitmaps", "tree.svg",
          '<svg xmlns="http://www.w3.org/2000/svg" width="96" height="16" viewBox="0 0 96 16">\n' + body + '</svg>\n')


SAMPLE = """<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">
  <!-- The image quality page's built-in picture: a harbour town at dusk,
       with smooth skies and fine detail, so that every quality level shows. -->
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#1b2a5c"/>
      <stop offset="0.55" stop-color="#c8607a"/>
      <stop offset="1" stop-color="#ffc27a"/>
    </linearGradient>
    <linearGradient id="sea" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3a4f7a"/>
      <stop offset="1" stop-color="#0d1a33"/>
    </linearGradient>
    <radialGradient id="sun" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#fff3c4"/>
      <stop offset="0.6" stop-color="#ffd27a"/>
      <stop offset="1" stop-color="#ffb36b" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <rect width="640" height="300" fill="url(#sky)"/>
  <circle cx="470" cy="250" r="90" fill="url(#sun)"/>
  <g fill="#ffffff" fill-opacity="0.25">
    <ellipse cx="120" cy="90" rx="90" ry="14"/>
    <ellipse cx="200" cy="70" rx="60" ry="10"/>
    <ellipse cx="420" cy="120" rx="110" ry="12"/>
  </g>
  <path d="M0 250 L80 200 L150 235 L240 170 L330 240 L420 205 L520 245 L640 200 V300 H0 Z" fill="#3b3457"/>
  <rect y="300" width="640" height="180" fill="url(#sea)"/>
  <g stroke="#ffd27a" stroke-opacity="0.5" stroke-width="2">
    <path d="M430 320 H510 M440 340 H500 M420 360 H520 M450 385 H490 M435 410 H505"/>
  </g>
  <g>
    <rect x="40" y="210" width="70" height="90" fill="#8c4a3c"/>
    <path d="M34 212 L75 180 L116 212 Z" fill="#4a2a3a"/>
    <rect x="120" y="230" width="60" height="70" fill="#d9c7a3"/>
    <path d="M114 232 L150 205 L186 232 Z" fill="#6b3a2a"/>
    <rect x="190" y="195" width="50" height="105" fill="#9aa7b8"/>
    <rect x="250" y="240" width="80" height="60" fill="#8c4a3c"/>
    <g fill="#ffe08a">
      <rect x="52" y="230" width="12" height="14"/><rect x="84" y="230" width="12" height="14"/>
      <rect x="52" y="262" width="12" height="14"/><rect x="135" y="250" width="10" height="12"/>
      <rect x="158" y="250" width="10" height="12"/><rect x="200" y="210" width="8" height="10"/>
      <rect x="220" y="210" width="8" height="10"/><rect x="200" y="240" width="8" height="10"/>
      <rect x="220" y="270" width="8" height="10"/><rect x="265" y="255" width="14" height="12"/>
      <rect x="300" y="255" width="14" height="12"/>
    </g>
  </g>
  <g transform="translate(360 330)">
    <path d="M0 0 H120 L105 25 H15 Z" fill="#d94f3d"/>
    <path d="M60 0 V-90" stroke="#3a2a1a" stroke-width="4"/>
    <path d="M62 -88 L110 -10 H62 Z" fill="#f4efe3"/>
    <path d="M58 -80 L18 -10 H58 Z" fill="#e6dcc6"/>
  </g>
  <g fill="none" stroke="#ffffff" stroke-opacity="0.35">
    <path d="M0 440 Q80 430 160 440 T320 440 T480 440 T640 440"/>
    <path d="M0 460 Q80 450 160 460 T320 460 T480 460 T640 460"/>
  </g>
{bricks}{stars}  <text x="20" y="465" font-family="DejaVu Sans, sans-serif" font-size="14" fill="#ffffff" fill-opacity="0.7">Velorix sample picture</text>
</svg>
"""


def sample_picture():
    # The image quality page's built-in picture (data 500), drawn here as SVG
    # and kept as JPEG (see resources/panel/pictures.rc): smooth skies and
    # fine detail, so that every quality level shows.
    seed = 12345

    def rand():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) % 2**31
        return seed / 2**31

    bricks = '  <g stroke="#5e2f26" stroke-width="1">\n'
    for left, top, width, height in ((40, 210, 70, 90), (250, 240, 80, 60)):
        for row, y in enumerate(range(top, top + height, 8)):
            bricks += f'    <path d="M{left} {y} H{left + width}"/>\n'
            for x in range(left + (6 if row % 2 else 0), left + width, 12):
                bricks += f'    <path d="M{x} {y} V{min(y + 8, top + height)}"/>\n'
    bricks += '  </g>\n'
    stars = '  <g fill="#ffffff">\n'
    for _ in range(160):
        x, y, r = rand() * 640, rand() * 150, 0.4 + rand() * 1.1
        stars += f'    <circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.2f}" fill-opacity="{0.3 + rand() * 0.7:.2f}"/>\n'
    stars += '  </g>\n'
    write("panel/pictures", "sample.svg", SAMPLE.replace("{bricks}", bricks).replace("{stars}", stars))


if __name__ == "__main__":
    tray_icons()
    menu_strip()
    toolbar()
    tree_images()
    sample_picture()
