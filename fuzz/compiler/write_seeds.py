#!/usr/bin/env python3
"""Writes the compiler fuzz target's seeds into the folder given as the only
argument: every .mirel file of the tree, and every Mirel source text written
in a test source (a raw or plain string literal, or a run of adjacent plain
literals, that opens with a module header or holds a declaration; the header
"mirel M" is put before those without one)."""
import hashlib
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SKIP = {"build", "third_party", ".git"}
RAW = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.S)
PLAIN_RUN = re.compile(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+')
PLAIN = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "0": "\0", "r": "\r"}
DECLARATION = re.compile(r"^(mirel |func |endpoint |class |state |const )", re.M)


def unescape(text):
    return re.sub(r"\\(x[0-9a-fA-F]{2}|.)",
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x" else ESCAPES.get(m.group(1), m.group(1)),
                  text)


def skipped(path):
    return any(part in SKIP or part.startswith("build") for part in path.relative_to(ROOT).parts)


def sources():
    for path in sorted(ROOT.rglob("*.mirel")):
        if not skipped(path):
            yield path.read_text(errors="replace")
    for path in sorted(ROOT.rglob("*")):
        if path.suffix not in (".cpp", ".h") or "tests" not in path.parts or skipped(path):
            continue
        text = path.read_text(errors="replace")
        texts = [m.group(2) for m in RAW.finditer(text)]
        without_raw = RAW.sub("", text)
        texts += ["".join(unescape(p) for p in PLAIN.findall(m.group(0))) for m in PLAIN_RUN.finditer(without_raw)]
        for t in texts:
            if t.startswith("mirel "):
                yield t
            elif DECLARATION.search(t):
                yield "mirel M\n" + t


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} <seed folder>")
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    count = 0
    for source in sources():
        data = source.encode()
        (folder / (hashlib.sha1(data).hexdigest() + ".mirel")).write_bytes(data)
        count += 1
    print(f"{count} seeds")


if __name__ == "__main__":
    main()
