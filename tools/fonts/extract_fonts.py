#!/usr/bin/python3
"""Writes the launcher's four embedded font files from installed Debian font packages.

A source that is a single-face font is copied as it is; a font collection (.ttc) gives up
the one face whose family and style match, saved as a standalone font. Every output is
written to a temporary file and renamed, so an interrupted build never leaves half a font.
"""
import argparse
import os
import shutil
import sys

from fontTools.ttLib import TTCollection, TTFont

FAMILY_ID = 1
STYLE_ID = 2


def names_of(font):
    table = font["name"]
    return table.getDebugName(FAMILY_ID), table.getDebugName(STYLE_ID)


def is_collection(path):
    with open(path, "rb") as stream:
        return stream.read(4) == b"ttcf"


def write_atomically(target, writer):
    temp = target + ".part"
    writer(temp)
    os.replace(temp, target)


def take_single(source, target, family, style):
    font = TTFont(source, lazy=True)
    found = names_of(font)
    if found != (family, style):
        sys.exit(f"{source}: face is {found}, expected {(family, style)}")
    write_atomically(target, lambda temp: shutil.copyfile(source, temp))


def take_from_collection(source, target, family, style):
    collection = TTCollection(source, lazy=True)
    for font in collection.fonts:
        if names_of(font) == (family, style):
            write_atomically(target, font.save)
            return
    sys.exit(f"{source}: no face {family} {style}")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True, help="folder for the four font files")
    parser.add_argument(
        "--face", nargs=4, action="append", required=True,
        metavar=("OUTPUT_NAME", "SOURCE", "FAMILY", "STYLE"),
        help="one output file: its name, the installed source font and the face to take")
    return parser.parse_args()


def main():
    arguments = parse_arguments()
    os.makedirs(arguments.out, exist_ok=True)
    for name, source, family, style in arguments.face:
        if not os.path.isfile(source):
            sys.exit(f"missing font source {source}: install the font packages of tools/packages.txt")
        target = os.path.join(arguments.out, name)
        if is_collection(source):
            take_from_collection(source, target, family, style)
        else:
            take_single(source, target, family, style)
        print(f"{name}: {family} {style} from {source}")


if __name__ == "__main__":
    main()
