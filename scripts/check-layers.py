#!/usr/bin/env python3
"""Checks that the layers of src/ point down only.

Each folder of src/ is one layer and one library, xdsltm_<folder>. A file may include the headers
of its own folder and of the folders that LAYERS lists for it, nothing else; the table has no
cycle, so neither have the includes. The command-line tool and the screenshot tour under tools/
are held to the same table. Every folder's library (and the command-line tool) links, in its own
CMakeLists.txt, the library of each folder it includes, and no CMake file puts src/ itself on an include path (each library
publishes only its own folder; cmake/include_scope.cmake).

Usage: scripts/check-layers.py [SOURCE_DIR]; prints each fault and exits 1 if there is one.
"""
import re
import sys
from pathlib import Path

# What each layer may include, besides itself. Lower layers first.
LAYERS = {
    "platform": [],
    "fileio": [],
    "link": ["platform"],
    "records": ["platform", "fileio", "link"],
    "history": ["platform", "fileio", "link"],
    "compare": ["platform", "link", "records", "history"],
    "qualify": ["platform", "fileio", "link", "records", "history"],
    "metrics": ["platform", "link", "history", "qualify"],
    # Qt Gui only: the command-line tool draws with these.
    "charts": ["platform", "link", "history"],
    "print": ["platform", "fileio", "link", "records", "history", "charts", "compare", "qualify"],
    # Qt Widgets from here on.
    "ui": ["platform", "link", "history", "qualify", "charts"],
    "printer": ["platform", "fileio", "link", "records", "qualify", "print", "ui"],
    "views": ["platform", "fileio", "link", "records", "history", "compare", "qualify", "metrics", "charts", "ui"],
    "browser": ["platform", "fileio", "link", "records", "history", "compare", "qualify", "charts", "print",
                "ui", "printer"],
    "app": ["platform", "fileio", "link", "records", "history", "compare", "qualify", "metrics", "charts",
            "print", "ui", "printer", "views", "browser"],
}
# Programs outside src/ and the layers they may include.
TOOLS = {
    "tools/cli": ["platform", "fileio", "link", "records", "history", "compare", "qualify", "metrics", "charts",
                  "print"],
    "tools/screenshots": list(LAYERS),
}
DIRECT_LINKS = {"tools/cli"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/[^"]+"', re.M)


def find_cycle(graph):
    """A list of folders that form a cycle in `graph`, or None."""
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt] if nxt in path else [node, nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for node in graph:
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def included_folders(folder):
    """{included folder: first file that includes it} for the sources under `folder`."""
    found = {}
    for path in sorted(folder.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            found.setdefault(target, path)
    return found


def linked_libraries(cmake_file):
    text = cmake_file.read_text(encoding="utf-8") if cmake_file.exists() else ""
    return set(re.findall(r"\bxdsltm_([a-z_0-9]+)\b", " ".join(re.findall(r"target_link_libraries\(([^)]*)\)", text))))


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    src = root / "src"
    faults = []

    cycle = find_cycle(LAYERS)
    if cycle:
        faults.append("the layer table has a cycle: " + " -> ".join(cycle))
    for layer, allowed in LAYERS.items():
        for other in allowed:
            if other not in LAYERS:
                faults.append(f"the layer table lets {layer} include {other}, which it does not list")

    actual = {}
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        name = folder.name
        if name not in LAYERS:
            faults.append(f"src/{name} is not in the layer table of scripts/check-layers.py")
            continue
        includes = {k: v for k, v in included_folders(folder).items() if k != name}
        actual[name] = sorted(includes)
        links = linked_libraries(folder / "CMakeLists.txt")
        for other, path in sorted(includes.items()):
            if other not in LAYERS[name]:
                faults.append(f"{path.relative_to(root)} includes {other}/, which src/{name} may not include")
            elif other not in links:
                faults.append(f"{path.relative_to(root)} includes {other}/, but xdsltm_{name} does not link "
                              f"xdsltm_{other} in src/{name}/CMakeLists.txt")
    cycle = find_cycle(actual)
    if cycle:
        faults.append("the includes form a cycle: " + " -> ".join(cycle))

    for tool, allowed in TOOLS.items():
        # The command-line tool lists its libraries as a library does; the tour takes the shell's.
        links = linked_libraries(root / tool / "CMakeLists.txt") if tool in DIRECT_LINKS else None
        for other, path in sorted(included_folders(root / tool).items()):
            if other not in LAYERS:
                continue
            if other not in allowed:
                faults.append(f"{path.relative_to(root)} includes {other}/, which {tool} may not include")
            elif links is not None and other not in links:
                faults.append(f"{path.relative_to(root)} includes {other}/, but {tool}/CMakeLists.txt does not "
                              f"link xdsltm_{other}")

    cmake_files = [root / "CMakeLists.txt"] + sorted((root / "cmake").glob("*.cmake"))
    for top in ("src", "tools", "tests", "bench", "fuzz"):
        cmake_files += sorted((root / top).glob("**/CMakeLists.txt"))
    for cmake_file in cmake_files:
        text = cmake_file.read_text(encoding="utf-8")
        for call in re.findall(r"include_directories\(([^)]*)\)", text):
            if re.search(r"(PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}/src\b", call):
                faults.append(f"{cmake_file.relative_to(root)} puts src/ on an include path; "
                              "use xdsltm_include_scope(TARGET) (cmake/include_scope.cmake)")

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
