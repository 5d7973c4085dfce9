#!/usr/bin/env python3
"""Checks the folder layering of README.md's "Layout" table against the tree.

Reads the table's "may use" column, then every #include of each library folder's sources and the
target_link_libraries lines of its CMakeLists.txt, and reports each edge the table does not allow. A folder
may use what its row lists and what those may use in turn; an outside library the table names (libcurl, Qt)
only where a row names it. Rows with nothing in the column (tools, tests, bench) are not judged.

Usage: check_layering.py <source root>
"""

import pathlib
import re
import sys

KIT_PARTS = ("kit/base", "kit/model", "kit/view")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
LINK_LINE = re.compile(r"target_link_libraries\(\s*(\S+)([^)]*)\)", re.S)
ADD_LIBRARY = re.compile(r"add_library\(\s*(\S+)")


class TableError(Exception):
    pass


def read_table(readme):
    """Returns {row folder: may-use text} in the table's order (top row first)."""
    text = readme.read_text()
    section = text.split("## Layout", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        rows[cells[0].strip("`").rstrip("/")] = cells[2]
    if not rows:
        raise TableError("README.md has no Layout table")
    return rows


def folders_of(row):
    return list(KIT_PARTS) if row == "kit" else [row]


def parse_uses(rows):
    """Returns {row: (project rows it names, outside libraries it names)}; None for rows not judged."""
    names = list(rows)
    uses = {}
    for index, (row, text) in enumerate(rows.items()):
        if text in ("", "the library under test"):
            uses[row] = None
            continue
        project, outside = set(), set()
        for token in (t.strip() for t in text.split(",")):
            if token in ("-", "libc/POSIX only"):
                continue
            if token == "everything below":
                project.update(names[index + 1:])
            elif token == "the kit":
                project.add("kit")
            elif token == "the kit's model":
                project.update({"kit/base", "kit/model"})
            elif token == "libcurl":
                outside.add("libcurl")
            elif token == "Qt (view only)":
                outside.add("Qt")
            elif token in rows:
                project.add(token)
            else:
                raise TableError(f"cannot read '{token}' in the row of {row}/")
        uses[row] = (project, outside)
    return uses


def row_of(folder):
    return "kit" if folder.startswith("kit/") else folder


def reached_folders(row, uses, seen):
    """The folders a row names and, in turn, those that theirs name."""
    if row in seen or uses.get(row) is None:
        return set()
    seen.add(row)
    reached = set()
    for used in uses[row][0]:
        reached.update(folders_of(used) if used == "kit" else [used])
        reached.update(reached_folders(row_of(used), uses, seen))
    return reached


def allowed_folders(row, uses):
    """The source folders a row may use: its own, those it names and, in turn, theirs."""
    return set(folders_of(row)) | reached_folders(row, uses, set())


def outside_library(include):
    if include.startswith("curl/"):
        return "libcurl"
    if re.match(r"(Q[A-Za-z]|Qt[A-Za-z]*/)", include):
        return "Qt"
    return None


def folder_of_path(root, path):
    parts = path.relative_to(root).parts
    return "/".join(parts[:2]) if parts[0] == "kit" else parts[0]


def allowed_outside(folder, uses):
    outside = set(uses[row_of(folder)][1])
    # The table says "Qt (view only)": of the kit, only its view.
    if "Qt" in outside and row_of(folder) == "kit" and folder != "kit/view":
        outside.discard("Qt")
    return outside


def include_faults(root, judged, uses):
    faults = []
    for row in judged:
        for top in folders_of(row):
            for path in sorted((root / top).rglob("*")):
                if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                    continue
                folder = folder_of_path(root, path)
                text = path.read_text(errors="replace")
                for match in INCLUDE.finditer(text):
                    line = text.count("\n", 0, match.start()) + 1
                    where = f"{path.relative_to(root)}:{line}: includes {match.group(2)}"
                    fault = judge_include(folder, match.group(1), match.group(2), uses)
                    if fault:
                        faults.append(f"{where}: {fault}")
    return faults


def judge_include(folder, quote, include, uses):
    if quote == '"' and "/" in include:
        first = include.split("/")[0]
        used = "/".join(include.split("/")[:2]) if first == "kit" else first
        if row_of(used) in uses and used not in allowed_folders(row_of(folder), uses):
            return f"{folder}/ may not use {used}/"
    elif quote == "<":
        library = outside_library(include)
        if library and library not in allowed_outside(folder, uses):
            return f"{folder}/ may not use {library}"
    return None


def library_folders(root, judged):
    """{target name: source folder} for every library the judged folders add."""
    targets = {}
    for row in judged:
        for folder in folders_of(row):
            cmake = root / folder / "CMakeLists.txt"
            for match in ADD_LIBRARY.finditer(cmake.read_text()):
                targets[match.group(1)] = folder
    return targets


def outside_target(name):
    if name.startswith("Qt6::"):
        return "Qt"
    if name == "PkgConfig::CURL":
        return "libcurl"
    return None


def link_faults(root, judged, uses):
    targets = library_folders(root, judged)
    faults = []
    for row in judged:
        for folder in folders_of(row):
            cmake = root / folder / "CMakeLists.txt"
            text = cmake.read_text()
            for match in LINK_LINE.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                for name in match.group(2).split():
                    where = f"{cmake.relative_to(root)}:{line}: {match.group(1)} links {name}"
                    used = targets.get(name)
                    if used and used not in allowed_folders(row, uses):
                        faults.append(f"{where}: {folder}/ may not use {used}/")
                    library = outside_target(name)
                    if library and library not in allowed_outside(folder, uses):
                        faults.append(f"{where}: {folder}/ may not use {library}")
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    try:
        rows = read_table(root / "README.md")
        uses = parse_uses(rows)
    except TableError as error:
        print(f"layering: {error}")
        return 1
    judged = [row for row in rows if uses[row] is not None]
    missing = [folder for row in judged for folder in folders_of(row) if not (root / folder).is_dir()]
    if missing:
        print("layering: the table lists folders that are not there: " + ", ".join(missing))
        return 1
    faults = include_faults(root, judged, uses) + link_faults(root, judged, uses)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} uses that README.md's Layout table forbids")
        return 1
    print(f"layering: the includes and link lines of {len(judged)} folders keep to README.md's Layout table")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
