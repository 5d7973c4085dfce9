#!/usr/bin/env python3
"""Renders every skin image from the drawings in resources/images-src into PNG files.

The drawings' catalog (images-src/catalog.py) lists each image as a theme-relative path, its pixel size
and a function that returns its SVG; every SVG is rendered at exactly that size with rsvg-convert.
"""
import argparse
import concurrent.futures
import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def load_catalog(sources):
    # No bytecode beside the sources: the build watches that folder.
    sys.dont_write_bytecode = True
    sys.path.insert(0, sources)
    spec = importlib.util.spec_from_file_location("catalog", os.path.join(sources, "catalog.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.images()


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise RuntimeError(f"{path}: not a PNG")
    return struct.unpack(">II", head[16:24])


def render(rsvg, svg_dir, out_dir, image):
    rel, width, height, svg = image
    svg_path = os.path.join(svg_dir, rel.replace("/", "__") + ".svg")
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write(svg)
    out_path = os.path.join(out_dir, rel)
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    subprocess.run([rsvg, "-w", str(width), "-h", str(height), "-f", "png", "-o", out_path, svg_path],
                   check=True)
    if png_size(out_path) != (width, height):
        raise RuntimeError(f"{rel}: rendered at {png_size(out_path)}, wanted {(width, height)}")
    return rel


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rsvg", default="rsvg-convert")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()

    images = load_catalog(args.sources)
    names = [rel for rel, *_ in images]
    duplicates = {n for n in names if names.count(n) > 1}
    if duplicates:
        raise SystemExit(f"images listed twice: {sorted(duplicates)}")

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    with tempfile.TemporaryDirectory() as svg_dir:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for future in [pool.submit(render, args.rsvg, svg_dir, args.out, i) for i in images]:
                future.result()
    print(f"rendered {len(images)} images into {args.out}")


if __name__ == "__main__":
    main()
