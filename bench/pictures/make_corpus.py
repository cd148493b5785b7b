#!/usr/bin/python3
"""Makes the project's web corpus: pages, style sheets, scripts and pictures of
the kinds and sizes the web serves (photos, screenshots, logos, icons, still
and animated GIFs), all drawn here from fixed seeds, so every run makes the
same bytes. Photos are 1/f noise landscapes with sky, sun, trees and grain,
whose statistics are close to a camera's; screenshots are windows of text in
the DejaVu fonts. Usage: make_corpus.py OUTPUT_DIR (Debian's python3-pil and
python3-numpy).
"""
import io
import math
import os
import random
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

WORDS = ("the of and to in is for on with as by that this from at are be it an or was we can will "
         "accelerator network page image quality server client browser cache connection request "
         "response picture photo travel market price weather report city garden mountain river "
         "product review customer order delivery account settings privacy news sport music video "
         "about contact support download update release version feature system service").split()
FONT_DIR = "/usr/share/fonts/truetype/dejavu"


def sentence(rng, n):
    words = [rng.choice(WORDS) for _ in range(n)]
    return " ".join(words).capitalize() + "."


def paragraph(rng):
    return " ".join(sentence(rng, rng.randint(6, 18)) for _ in range(rng.randint(3, 7)))


def html_page(rng, title, size):
    parts = [f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>{title}</title>\n'
             '<link rel="stylesheet" href="site.css">\n<script src="app.js" defer></script>\n</head>\n<body>\n'
             '<header class="site-header"><nav class="main-nav"><ul>']
    for item in ("Home", "News", "Products", "Support", "About"):
        parts.append(f'<li class="nav-item"><a href="/{item.lower()}.html" class="nav-link">{item}</a></li>')
    parts.append('</ul></nav></header>\n<main id="content" class="container">\n')
    n = 0
    while sum(map(len, parts)) < size:
        n += 1
        kind = rng.random()
        if kind < 0.5:
            parts.append(f'<article class="card card-{n % 4}" data-id="{n}">\n<h2 class="card-title">'
                         f'{sentence(rng, 5)}</h2>\n<p class="card-text">{paragraph(rng)}</p>\n'
                         f'<a class="btn btn-primary" href="/item/{n}.html">Read more</a>\n</article>\n')
        elif kind < 0.8:
            parts.append('<table class="table table-striped"><tbody>\n')
            for r in range(rng.randint(5, 20)):
                parts.append(f'<tr><td class="name">{rng.choice(WORDS)} {r}</td>'
                             f'<td class="price">{rng.randint(1, 999)}.{rng.randint(0, 99):02d}</td>'
                             f'<td><span class="badge">{rng.choice(WORDS)}</span></td></tr>\n')
            parts.append('</tbody></table>\n')
        else:
            parts.append(f'<figure class="figure"><img src="/photo{n % 5}.jpg" alt="{sentence(rng, 4)}" '
                         f'width="640" height="427" loading="lazy"><figcaption>{sentence(rng, 8)}'
                         '</figcaption></figure>\n')
    parts.append('</main>\n<footer class="site-footer"><p>&copy; 2026 Example</p></footer>\n</body>\n</html>\n')
    return "".join(parts)


def css(rng, size):
    props = ["margin: 0 auto", "padding: 8px 16px", "color: #333", "background-color: #f7f7f9",
             "font-family: -apple-system, 'Segoe UI', Roboto, sans-serif", "font-size: 14px",
             "line-height: 1.5", "border: 1px solid #dee2e6", "border-radius: 4px", "display: flex",
             "align-items: center", "justify-content: space-between", "transition: all .2s ease-in-out",
             "box-shadow: 0 1px 3px rgba(0,0,0,.12)", "text-decoration: none", "position: relative"]
    out = []
    n = 0
    while sum(map(len, out)) < size:
        n += 1
        sel = f".{rng.choice(WORDS)}-{rng.choice(WORDS)}{n}" + rng.choice(["", ":hover", " > a", " .card-title"])
        body = ";\n  ".join(rng.sample(props, rng.randint(2, 6)))
        out.append(f"{sel} {{\n  {body};\n}}\n")
    return "".join(out)


def script(rng, size, minified):
    out = ["(function (window, document) {\n  'use strict';\n"]
    n = 0
    while sum(map(len, out)) < size:
        n += 1
        name = f"{rng.choice(WORDS)}{rng.choice(WORDS).capitalize()}{n}"
        out.append(f"  function {name}(element, options) {{\n"
                   f"    var settings = Object.assign({{}}, defaults, options || {{}});\n"
                   f"    if (!element) {{ return null; }}\n"
                   f"    element.addEventListener('click', function (event) {{\n"
                   f"      event.preventDefault();\n"
                   f"      fetch('/api/{rng.choice(WORDS)}/' + settings.id).then(function (response) {{\n"
                   f"        return response.json();\n      }}).then(function (data) {{\n"
                   f"        element.textContent = data.{rng.choice(WORDS)} + ' {rng.choice(WORDS)}';\n"
                   f"      }});\n    }});\n    return settings;\n  }}\n")
    out.append("})(window, document);\n")
    text = "".join(out)
    if minified:
        text = " ".join(text.split())
    return text


def fractal(shape, rng, octaves=7, persistence=0.55):
    h, w = shape
    total = np.zeros(shape)
    amp = 1.0
    for o in range(octaves):
        cells = 2 ** (o + 2)
        small = rng.random((max(2, cells * h // w), cells))
        big = Image.fromarray((small * 255).astype(np.uint8)).resize((w, h), Image.BICUBIC)
        total += amp * (np.asarray(big, dtype=np.float64) / 255.0 - 0.5)
        amp *= persistence
    return total


def photo(seed, w, h):
    rng = np.random.default_rng(seed)
    y = np.linspace(0, 1, h)[:, None]
    sky_top = rng.uniform([40, 90, 160], [110, 150, 220])
    sky_bottom = rng.uniform([170, 190, 210], [230, 230, 240])
    img = (sky_top * (1 - y[..., None]) + sky_bottom * y[..., None]) * np.ones((h, w, 1))
    clouds = fractal((h, w), rng, 6, 0.6)
    img += (np.clip(clouds, 0, None) * 160)[..., None] * (1 - y[..., None])
    horizon = (0.45 + 0.2 * fractal((1, w), rng, 5, 0.5)[0]) * h
    ground = fractal((h, w), rng, 8, 0.6)
    green = rng.uniform([40, 70, 20], [90, 130, 60])
    brown = rng.uniform([90, 70, 40], [140, 110, 80])
    rows = np.arange(h)[:, None]
    mask = rows > horizon[None, :]
    mix = np.clip(ground * 2 + 0.5, 0, 1)[..., None]
    land = green * mix + brown * (1 - mix)
    shade = (0.6 + 0.6 * (rows / h))[..., None]
    img = np.where(mask[..., None], land * shade + ground[..., None] * 60, img)
    pil = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8))
    draw = ImageDraw.Draw(pil)
    r = np.random.default_rng(seed + 1)
    for _ in range(int(r.integers(10, 40))):
        x = int(r.integers(0, w))
        base = int(horizon[min(x, w - 1)])
        size = int(r.integers(h // 40, h // 8))
        colour = tuple(int(c) for c in r.uniform([20, 50, 15], [60, 100, 45]))
        draw.ellipse([x - size, base - 2 * size, x + size, base], fill=colour)
    pil = pil.filter(ImageFilter.GaussianBlur(0.8))
    # Texture down to the pixel (grass, leaves, rock), strongest near the viewer, then grain.
    detail = fractal((h, w), np.random.default_rng(seed + 3), 10, 0.8)
    texture = 1 + detail[..., None] * (0.15 + 0.5 * (rows / h))[..., None] * mask[..., None]
    arr = np.asarray(pil, dtype=np.float64) * texture
    arr += np.random.default_rng(seed + 2).normal(0, 4, (h, w, 3))
    pil = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8)).filter(ImageFilter.UnsharpMask(2, 60, 2))
    return pil


def screenshot(seed, w, h):
    rng = random.Random(seed)
    img = Image.new("RGB", (w, h), (246, 247, 249))
    draw = ImageDraw.Draw(img)
    sans = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans.ttf"), 14)
    bold = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"), 18)
    mono = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSansMono.ttf"), 13)
    draw.rectangle([0, 0, w, 36], fill=(45, 55, 72))
    for i, item in enumerate(["File", "Edit", "View", "Tools", "Help"]):
        draw.text((12 + i * 64, 10), item, fill=(230, 230, 230), font=sans)
    draw.rectangle([0, 36, 220, h], fill=(232, 235, 240))
    for i in range(int((h - 60) / 26)):
        draw.text((16, 50 + i * 26), f"{rng.choice(WORDS).capitalize()} {rng.choice(WORDS)}", fill=(40, 40, 40), font=sans)
    ytext = 56
    draw.text((240, ytext), sentence(rng, 5), fill=(20, 20, 20), font=bold)
    ytext += 36
    while ytext < h - 40:
        if rng.random() < 0.2:
            draw.rectangle([240, ytext, w - 20, ytext + 80], fill=(255, 255, 255), outline=(210, 214, 220))
            for k in range(4):
                draw.text((252, ytext + 8 + k * 17), f"{k + 1:3d}  {rng.choice(WORDS)} = {rng.choice(WORDS)}({rng.randint(0, 99)});",
                          fill=(30, 90, 160), font=mono)
            ytext += 96
        else:
            draw.text((240, ytext), sentence(rng, rng.randint(8, 14))[: (w - 260) // 8], fill=(60, 60, 60), font=sans)
            ytext += 22
    draw.rounded_rectangle([w - 220, h - 36, w - 120, h - 8], 4, fill=(0, 120, 215))
    draw.text((w - 200, h - 30), "Save", fill=(255, 255, 255), font=sans)
    return img


def logo(seed, w, h, transparent):
    rng = random.Random(seed)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0) if transparent else (255, 255, 255, 255))
    draw = ImageDraw.Draw(img)
    colour = (rng.randint(0, 200), rng.randint(0, 200), rng.randint(50, 255), 255)
    draw.ellipse([4, 4, h - 4, h - 4], fill=colour)
    draw.polygon([(h // 2, 12), (h - 14, h - 14), (14, h - 14)], fill=(255, 255, 255, 255))
    font = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"), int(h * 0.45))
    draw.text((h + 8, h * 0.22), rng.choice(["Nordlicht", "Acme Travel", "Fieldwork", "Brightline"]), fill=colour, font=font)
    return img if transparent else img.convert("RGB")


def icon(seed, size):
    rng = random.Random(seed)
    img = Image.new("RGB", (size, size), (255, 255, 255))
    draw = ImageDraw.Draw(img)
    c = (rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255))
    draw.rounded_rectangle([1, 1, size - 2, size - 2], max(2, size // 6), fill=c)
    draw.rectangle([size // 4, size // 4, 3 * size // 4, 3 * size // 4], fill=(255, 255, 255))
    return img


def chart_gif(seed, w, h):
    rng = random.Random(seed)
    img = Image.new("RGB", (w, h), (255, 255, 255))
    draw = ImageDraw.Draw(img)
    for i in range(12):
        v = rng.randint(10, h - 30)
        draw.rectangle([20 + i * (w - 40) // 12, h - 20 - v, 20 + (i + 1) * (w - 40) // 12 - 6, h - 20],
                       fill=[(66, 133, 244), (219, 68, 55), (244, 180, 0)][i % 3])
    draw.line([20, h - 20, w - 20, h - 20], fill=(0, 0, 0), width=2)
    return img.convert("P", palette=Image.ADAPTIVE, colors=16)


def spinner(frames, size):
    out = []
    for f in range(frames):
        img = Image.new("RGB", (size, size), (255, 255, 255))
        draw = ImageDraw.Draw(img)
        for k in range(8):
            a = 2 * math.pi * k / 8
            grey = 40 + 25 * ((k - f) % 8)
            x, y = size / 2 + size * 0.33 * math.cos(a), size / 2 + size * 0.33 * math.sin(a)
            draw.ellipse([x - 4, y - 4, x + 4, y + 4], fill=(grey, grey, grey))
        out.append(img.convert("P", palette=Image.ADAPTIVE, colors=16))
    return out


def banner(seed, frames, w, h):
    rng = random.Random(seed)
    font = ImageFont.truetype(os.path.join(FONT_DIR, "DejaVuSans-Bold.ttf"), 22)
    out = []
    for f in range(frames):
        img = Image.new("RGB", (w, h), (rng.randint(0, 80), rng.randint(60, 160), rng.randint(120, 255)))
        ImageDraw.Draw(img).text((10 + f * 12, 16), sentence(rng, 4), fill=(255, 255, 255), font=font)
        out.append(img.convert("P", palette=Image.ADAPTIVE, colors=32))
    return out


def main(out):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(2026)

    def put(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())

    def save(name, image, **options):
        buffer = io.BytesIO()
        image.save(buffer, **options)
        put(name, buffer.getvalue())

    for i, (title, size) in enumerate([("Front page", 60000), ("Article", 35000), ("Prices", 120000), ("Search results", 80000)]):
        put(f"page{i}.html", html_page(rng, title, size))
    put("site.css", css(rng, 60000))
    put("theme.css", css(rng, 25000))
    put("app.js", script(rng, 90000, False))
    put("vendor.min.js", script(rng, 150000, True))

    sizes = [(1600, 1067), (1600, 1067), (1024, 683), (1024, 683), (1024, 683), (640, 427), (640, 427), (640, 427), (640, 427)]
    for i, (w, h) in enumerate(sizes):
        save(f"photo{i}.jpg", photo(100 + i, w, h), format="JPEG", quality=85, optimize=True)
    for i in range(6):
        save(f"thumb{i}.jpg", photo(200 + i, 200, 200), format="JPEG", quality=80)
    save("photo_png.png", photo(300, 800, 600), format="PNG", optimize=True)
    save("screenshot0.png", screenshot(400, 1280, 800), format="PNG", optimize=True)
    save("screenshot1.png", screenshot(401, 1024, 640), format="PNG", optimize=True)
    save("logo_transparent0.png", logo(500, 360, 80, True), format="PNG", optimize=True)
    save("logo_transparent1.png", logo(501, 240, 60, True), format="PNG", optimize=True)
    save("logo0.png", logo(502, 360, 80, False), format="PNG", optimize=True)
    save("logo1.jpg", logo(503, 300, 70, False), format="JPEG", quality=90)
    for i, size in enumerate([32, 48, 64, 32]):
        save(f"icon{i}.png", icon(600 + i, size), format="PNG", optimize=True)
    for i in range(2):
        save(f"icon_small{i}.gif", icon(610 + i, 16).convert("P", palette=Image.ADAPTIVE, colors=8), format="GIF")
    save("chart0.gif", chart_gif(700, 480, 300), format="GIF")
    save("chart1.gif", chart_gif(701, 320, 200), format="GIF")
    frames = spinner(12, 64)
    save("spinner.gif", frames[0], format="GIF", save_all=True, append_images=frames[1:], duration=80, loop=0)
    frames = banner(800, 5, 468, 60)
    save("banner.gif", frames[0], format="GIF", save_all=True, append_images=frames[1:], duration=900, loop=0)


if __name__ == "__main__":
    main(sys.argv[1])
