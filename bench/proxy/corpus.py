"""The origin's files: the bodies of the timed cases and the corpus of pages
and pictures whose bytes on the link are counted (P5). Everything is made
here from fixed seeds, so every run serves the same bytes."""

import io
import random
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

WORDS = (
    "the proxy link server page picture channel browser origin request response body head "
    "accelerator compress decode quality factor connection account login mail message part "
    "fast slow modem line byte packet queue thread worker cache cookie image photo text style"
).split()


def repeated(size, seed, piece, head=""):
    """size bytes of text: head, then pieces made by piece(rng)."""
    rng = random.Random(seed)
    parts = [head]
    length = len(head)
    while length < size:
        part = piece(rng)
        parts.append(part)
        length += len(part)
    return "".join(parts).encode()[:size]


def html_text(size, seed):
    """HTML in sentences of common words: about as compressible as a real
    article page (deflate shrinks it to a third or so)."""

    def paragraph(rng):
        sentence = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 18)))
        return f'<p class="c{rng.randint(0, 9)}">{sentence.capitalize()}, {rng.randint(0, 99999)}.</p>\n'

    return repeated(size, seed, paragraph, "<!DOCTYPE html>\n<html><head><title>Page</title></head><body>\n")


def css_text(size, seed):
    def rule(rng):
        return (f".c{rng.randint(0, 999)} .{rng.choice(WORDS)} {{ margin: {rng.randint(0, 40)}px; "
                f"color: #{rng.randint(0, 0xFFFFFF):06x}; font-size: {rng.randint(8, 30)}px; }}\n")

    return repeated(size, seed, rule)


def js_text(size, seed):
    def function(rng):
        a, b = rng.choice(WORDS), rng.choice(WORDS)
        return (f"function {a}_{b}_{rng.randint(0, 9999)}(x) {{ var {a} = x.{b} || {rng.randint(0, 999)}; "
                f'return {a} > 10 ? "{b}" : {a} * 2; }}\n')

    return repeated(size, seed, function)


def photo(width, height, seed):
    """A photo-like picture: soft shapes on a gradient, with sensor-like noise."""
    rng = random.Random(seed)
    image = Image.linear_gradient("L").resize((width, height)).convert("RGB")
    draw = ImageDraw.Draw(image)
    for _ in range(40):
        x, y = rng.randrange(width), rng.randrange(height)
        r = rng.randint(width // 20, width // 4)
        colour = tuple(rng.randrange(256) for _ in range(3))
        draw.ellipse((x - r, y - r, x + r, y + r), fill=colour)
    image = image.filter(ImageFilter.GaussianBlur(radius=max(2, width // 120)))
    noise = Image.effect_noise((width, height), 18).convert("RGB")
    return Image.blend(image, noise, 0.12)


def drawing(width, height, seed):
    """A screenshot-like picture: flat panels and lines of "text"."""
    rng = random.Random(seed)
    image = Image.new("RGB", (width, height), (248, 248, 248))
    draw = ImageDraw.Draw(image)
    for _ in range(12):
        x, y = rng.randrange(width), rng.randrange(height)
        draw.rectangle((x, y, x + rng.randint(40, 300), y + rng.randint(20, 200)),
                       fill=tuple(rng.randrange(120, 256) for _ in range(3)))
    for y in range(10, height, 14):
        x = 10
        while x < width - 40:
            w = rng.randint(8, 40)
            draw.rectangle((x, y, x + w, y + 7), fill=(30, 30, 30))
            x += w + 6
    return image


def encode(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


# The pages and pictures of P5: name, kind (the table's row) and bytes.
def corpus_files():
    return [
        ("p5/article.html", "text", html_text(60_000, 1)),
        ("p5/long.html", "text", html_text(400_000, 2)),
        ("p5/style.css", "CSS/JS", css_text(30_000, 3)),
        ("p5/app.js", "CSS/JS", js_text(120_000, 4)),
        ("p5/photo-small.jpg", "JPEG", encode(photo(320, 240, 5), "JPEG", quality=85)),
        ("p5/photo.jpg", "JPEG", encode(photo(1280, 960, 6), "JPEG", quality=85)),
        ("p5/screen.png", "PNG", encode(drawing(800, 600, 7), "PNG", optimize=True)),
        ("p5/photo.png", "PNG", encode(photo(400, 300, 8), "PNG")),
        ("p5/banner.gif", "GIF", encode(drawing(468, 60, 9).quantize(64), "GIF")),
        ("p5/icon.gif", "GIF", encode(photo(64, 64, 10).quantize(128), "GIF")),
        ("p5/photo.webp", "WebP", encode(photo(800, 600, 11), "WEBP", quality=80)),
    ]


def write_origin(root: Path):
    """Writes every file the origin serves under root; returns the P5 corpus
    as (name, kind, size) tuples."""
    bodies = {
        "random-100k.bin": random_bytes(100 * 1024, 20),
        "text-100k.html": html_text(100 * 1024, 21),
        "text-1k.html": html_text(1024, 22),
        "random-32m.bin": random_bytes(32 * 1024 * 1024, 23),
    }
    corpus = corpus_files()
    for name, _, data in corpus:
        bodies[name] = data
    for name, data in bodies.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    return [(name, kind, len(data)) for name, kind, data in corpus]
