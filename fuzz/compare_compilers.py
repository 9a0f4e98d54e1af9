#!/usr/bin/env python3
"""Compares what two builds of `mirel` write for the same inputs, to show that
a change of the compiler's insides leaves every output byte-identical.

    fuzz/compare_compilers.py [options] OLD_MIREL NEW_MIREL

    -b BUILD    build folder holding the seed writers (default: build); a normal
                `cmake --build` makes them (fuzz/parser/parser_fuzz_seeds and
                fuzz/compiler/compiler_generated_seeds)
    -a FILE     allow-list: names of inputs as reported, one a line (`#` starts
                a comment), whose outputs are expected to change: their
                differences are listed but do not fail the run
    -n COUNT    generated modules of the compile-and-run CTest (default 2000)
    -j JOBS     compiles at once (default 4)
    -w FOLDER   working folder, kept afterwards (default: a temporary one,
                removed when nothing differs)

The inputs, each named in the report by its group and file name:
    examples/NAME         every project of examples/mirel/, as it is
    tree/SHA1.mirel       the compiler fuzz target's seeds: every .mirel file of
                          the tree and every Mirel text of a test source
                          (fuzz/compiler/write_seeds.py)
    deep/SHAPE_N.mirel    the parser fuzz target's seeds: nesting at the limit
                          and one level past it
    fuzz-generated/...    the compiler fuzz target's 200 generated modules
    lab-generated/...     the generated modules of the CTest
                          GeneratedModules.CompileAndRunInTheLab, from its
                          first seed on
The generated modules hold the forms that GENERATED_FORMS names, all of them
unless it is set: GENERATED_FORMS=none compares the rest of them across a
change of what one of those forms means.
The other fuzz targets' seeds are manifests, routines and lab lines, which
the compiler does not read. A seed becomes a project of its own, whose
mirel.vusk names the module of the seed's first `mirel` line.

Each input is compiled by both programs, in the same folder with the same
arguments, in all nine pairs of manifest form (YAML, JSON, ZUNA) and code form
(BIN, ASM, HEX), and once more each with --debug and with --ast (YAML, BIN).
Compared per run: the exit status, standard output (the listing or the
syntax tree), standard error (the
log, its time stamps removed) and the manifest file's bytes, so an input that
fails to compile compares its errors and status. Every difference is printed
as `DIFF <input> <form>: <what>`, then a summary. The differing outputs are
kept under <working folder>/diffs/<input>/<form>/. Exit status: 0 when every
difference is allowed, 1 when one is not, 2 on a usage or setup error.
"""
import argparse
import concurrent.futures
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
# The first seed of GeneratedModules.CompileAndRunInTheLab.
LAB_FIRST_SEED = "0x6d6972656c"
# (manifest form, code form, extra flag of `mirel compile`)
FORMS = [(x, v, None) for x in ("YAML", "JSON", "ZUNA") for v in ("BIN", "ASM", "HEX")] + [
    ("YAML", "BIN", "--debug"), ("YAML", "BIN", "--ast")]
OUTPUTS = ("out.yaml", "out.json", "out.zuna")
TIME_STAMP = re.compile(rb"^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ", re.M)
MODULE = re.compile(r"^mirel\s+(\S+)", re.M)
VUSK = """[mirel]
version = "0.3.4"

[module]
name = "{module}"
version = "0.0.1"
license = ""
repository = ""
authors = ""

[target]
os = "XARO"
arch = "VOLM"

[target.xaro]
format = "YAML"
output = "out"

[target.volm]
format = "BIN"
"""


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(2)


def with_forms(vusk, xaro, volm):
    """The project file with the manifest's format and output and the code's
    format replaced."""
    lines, section = [], ""
    for line in vusk.splitlines():
        if line.startswith("["):
            section = line.strip()
        key = line.split("=")[0].strip()
        if section == "[target.xaro]" and key == "format":
            line = f'format = "{xaro}"'
        elif section == "[target.xaro]" and key == "output":
            line = 'output = "out"'
        elif section == "[target.volm]" and key == "format":
            line = f'format = "{volm}"'
        lines.append(line)
    return "\n".join(lines) + "\n"


def write_inputs(build, inputs, count):
    """Writes the seeds; answers (name, project folder) per input."""
    parser_seeds = build / "fuzz/parser/parser_fuzz_seeds"
    generated_seeds = build / "fuzz/compiler/compiler_generated_seeds"
    for writer in (parser_seeds, generated_seeds):
        if not writer.is_file():
            fail(f"missing seed writer {writer}: build {build} first")
    run = lambda *args: subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL)
    run(sys.executable, ROOT / "fuzz/compiler/write_seeds.py", inputs / "tree")
    run(parser_seeds, inputs / "deep")
    run(generated_seeds, inputs / "fuzz-generated", 200)
    run(generated_seeds, inputs / "lab-generated", count, LAB_FIRST_SEED)

    projects = inputs.parent / "projects"
    listed = []
    for example in sorted(p for p in (ROOT / "examples/mirel").iterdir() if (p / "mirel.vusk").is_file()):
        folder = projects / "examples" / example.name
        shutil.copytree(example, folder)
        listed.append((f"examples/{example.name}", folder))
    for group in ("tree", "deep", "fuzz-generated", "lab-generated"):
        for seed in sorted((inputs / group).glob("*.mirel")):
            folder = projects / group / seed.stem
            folder.mkdir(parents=True)
            shutil.copy(seed, folder)
            module = MODULE.search(seed.read_text(errors="replace"))
            (folder / "mirel.vusk").write_text(VUSK.format(module=module.group(1) if module else "M"))
            listed.append((f"{group}/{seed.name}", folder))
    return listed


def run_compile(program, folder, flag):
    """One compile in the project folder: status, output, log, manifest."""
    for name in OUTPUTS:
        (folder / name).unlink(missing_ok=True)
    args = [program, "compile"] + ([flag] if flag else [])
    try:
        done = subprocess.run(args, cwd=folder, capture_output=True, timeout=600)
        status, out, err = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired:
        status, out, err = "timeout", b"", b""
    manifest = b""
    for name in OUTPUTS:
        if (folder / name).exists():
            manifest = (folder / name).read_bytes()
            (folder / name).unlink()
    return {"status": str(status).encode(), "stdout": out, "stderr": TIME_STAMP.sub(b"[", err),
            "manifest": manifest}


def compare_input(name, folder, old, new, diffs):
    """Compiles one input with both programs in every form; answers the DIFF
    lines and whether the old program compiled it."""
    vusk = (folder / "mirel.vusk").read_text()
    lines = []
    compiled = False
    for xaro, volm, flag in FORMS:
        form = flag.removeprefix("--") if flag else f"{xaro}/{volm}"
        (folder / "mirel.vusk").write_text(with_forms(vusk, xaro, volm))
        runs = {side: run_compile(program, folder, flag) for side, program in (("old", old), ("new", new))}
        compiled = compiled or runs["old"]["status"] == b"0"
        differing = [what for what in runs["old"] if runs["old"][what] != runs["new"][what]]
        lines += [f"DIFF {name} {form}: {what}" for what in differing]
        if differing:
            kept = diffs / name / form.replace("/", "-")
            kept.mkdir(parents=True, exist_ok=True)
            for side, outputs in runs.items():
                for what, data in outputs.items():
                    (kept / f"{side}.{what}").write_bytes(data)
    return lines, compiled


def main():
    options = argparse.ArgumentParser(description=__doc__.splitlines()[0], usage=__doc__.split("\n\n")[1].strip())
    options.add_argument("old")
    options.add_argument("new")
    options.add_argument("-b", dest="build", default=str(ROOT / "build"))
    options.add_argument("-a", dest="allow")
    options.add_argument("-n", dest="count", type=int, default=2000)
    options.add_argument("-j", dest="jobs", type=int, default=4)
    options.add_argument("-w", dest="work")
    args = options.parse_args()
    old, new = (str(pathlib.Path(p).resolve()) for p in (args.old, args.new))
    for program in (old, new):
        if not pathlib.Path(program).is_file():
            fail(f"not a program: {program}")
    allowed = set()
    if args.allow:
        text = pathlib.Path(args.allow).read_text()
        allowed = {line.split("#")[0].strip() for line in text.splitlines()} - {""}

    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="compare-compilers.")).resolve()
    for sub in ("inputs", "projects", "diffs"):
        shutil.rmtree(work / sub, ignore_errors=True)
    print(f"writing the inputs into {work}", file=sys.stderr)
    listed = write_inputs(pathlib.Path(args.build).resolve(), work / "inputs", args.count)
    print(f"comparing {len(listed)} inputs, {len(FORMS)} compiles each per program", file=sys.stderr)

    report = []
    compiled = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(compare_input, name, folder, old, new, work / "diffs") for name, folder in listed]
        for future in futures:
            lines, ok = future.result()
            report += lines
            compiled += ok
    for line in sorted(report):
        print(line)

    differing = sorted({line.split()[1] for line in report})
    failing = [name for name in differing if name not in allowed]
    for name in sorted(allowed - set(differing)):
        print(f"allowed but identical: {name}")
    print(f"inputs: {len(listed)} ({compiled} compile, {len(listed) - compiled} fail); "
          f"compiles: {len(listed) * len(FORMS) * 2}; differing inputs: {len(differing)} "
          f"({len(differing) - len(failing)} allowed, {len(failing)} not)")
    if differing or args.work:
        print(f"outputs kept in {work} (differences in {work / 'diffs'})")
    else:
        shutil.rmtree(work)
    print("RESULT: outputs differ" if failing else "RESULT: identical")
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main())
