#!/usr/bin/python3
"""Holds every #include of src/ and tools/ to the layers the build declares.

Each folder of src/ is one library, declared in src/CMakeLists.txt with
`tarvex_layer(FOLDER DEPENDS tarvex_X ...)` (src/audio declares its own). A file
may include headers of its own folder and of the folders its library declares
directly; nothing else. The layers below are fixed here: a declaration that
points at a higher layer, or at a sibling subsystem in a circle, is refused too.
The simulators in tools/ stand on the base layer alone.

Exits 1 and names every offending line; prints one summary line when clean.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"

# Lower numbers lie lower. Subsystems share one layer and may use a sibling
# only by declaring it.
LAYERS = {
    "base": 0,
    "chiptable": 1, "detections": 1, "boxes": 1, "link": 1, "audio": 1,
    "export": 1, "ftp": 1, "import": 1, "statuspage": 1,
    "application": 2,
    "launch": 3,
    "console": 4, "ui": 4,
}
# Libraries that live outside src/ and what a folder may include because of them
# (the simulators' headers carry no folder).
OUTSIDE = {"tarvex_boxsim": None, "tarvex_racesim": None}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def declared_dependencies():
    text = (SRC / "CMakeLists.txt").read_text()
    deps = {}
    for folder, args in re.findall(r"tarvex_layer\(\s*(\w+)([^)]*)\)", text):
        names = args.split("DEPENDS", 1)[1].split() if "DEPENDS" in args else []
        deps[folder] = {n[len("tarvex_"):] for n in names
                        if n.startswith("tarvex_") and n not in OUTSIDE}
    for sub in SRC.glob("*/CMakeLists.txt"):
        folder = sub.parent.name
        own = set()
        for args in re.findall(r"target_link_libraries\(\s*tarvex_%s\b([^)]*)\)" % folder,
                               sub.read_text()):
            own |= {n[len("tarvex_"):] for n in args.split() if n.startswith("tarvex_")}
        deps.setdefault(folder, set()).update(own)
    return deps


def main():
    problems = []
    deps = declared_dependencies()
    folders = sorted(p.name for p in SRC.iterdir() if p.is_dir())

    for folder in folders:
        if folder not in LAYERS:
            problems.append(f"src/{folder}: a folder with no layer in scripts/check-layers.py")
        if folder not in deps:
            problems.append(f"src/{folder}: no library declared for it")

    for folder, uses in sorted(deps.items()):
        for used in sorted(uses):
            if used not in LAYERS:
                continue
            if LAYERS[used] > LAYERS.get(folder, 99):
                problems.append(f"src/{folder}: its library links tarvex_{used}, a higher layer")
            elif LAYERS[used] == LAYERS.get(folder) and folder in deps.get(used, ()):
                problems.append(f"src/{folder}: tarvex_{folder} and tarvex_{used} use each other")

    def check_file(path, folder, allowed):
        text = path.read_text(errors="replace")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            if "/" not in target:
                continue  # a header beside the file, or a simulator's
            used = target.split("/", 1)[0]
            if used == folder or used in allowed:
                continue
            line = text.count("\n", 0, match.start()) + 1
            rel = path.relative_to(ROOT)
            if used in LAYERS and folder in LAYERS and LAYERS[used] > LAYERS[folder]:
                why = "a layer above"
            else:
                why = "not declared by its library"
            problems.append(f"{rel}:{line}: includes {target}: {why}")

    files = 0
    for folder in folders:
        for path in sorted((SRC / folder).rglob("*")):
            if path.suffix in (".h", ".cpp"):
                files += 1
                check_file(path, folder, deps.get(folder, set()))
    for path in sorted(SRC.glob("*.cpp")):  # main.cpp sits on top of everything
        files += 1
    for path in sorted((ROOT / "tools").rglob("*")):
        if path.suffix in (".h", ".cpp"):
            files += 1
            check_file(path, "tools", {"base", "common"})

    for problem in problems:
        print(problem)
    if problems:
        print(f"layers: {len(problems)} problem(s)")
        return 1
    print(f"layers: {files} files, {len(deps)} libraries, every include declared and downward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
