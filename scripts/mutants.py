#!/usr/bin/env python3
"""Plants one-line faults in the sources, one at a time, and runs the suite on
each: a fault the suite lets through (a survivor) is a place where a user could
meet a wrong result that no test would show.

It reads, it does not judge: every survivor is either a fault a user would see,
which then gets a test, or a change nobody can see (an equivalent mutant).

    scripts/mutants.py [--base REV] [--max N] [--seed S] [FOLDER ...]

With folders, every source line in them is a candidate. Without, the lines that
the change since --base (default: the last commit) and the uncommitted work add
or alter. The work happens in a copy of the tracked files under build-mutants/,
so the working tree is never changed, even by an interrupted run.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build-mutants")
COPY = os.path.join(WORK, "src")
BUILD = os.path.join(WORK, "build")
SOURCE_ENDINGS = (".cpp", ".h")
# Machine-wide state (a package database, a print queue) is no place for a
# hundred throwaway runs, and the fuzzers are not tests.
EXCLUDED_TESTS = r"Package\.|PrintQueue\."
EXCLUDED_FOLDERS = ("tests/", "fuzz/", "bench/")


# One operator: a name, a pattern on one line, and how a match is replaced.
# Each match of each operator on a line is one mutant.
def _comparison(match):
    flips = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
    return flips[match.group(0)]


def _boundary(match):
    return str(int(match.group(0)) + 1)


def _boundary_down(match):
    return str(int(match.group(0)) - 1)


OPERATORS = [
    # `<` and `>` only where they stand as comparisons: blanks on both sides
    # keep templates, includes, shifts and arrows out.
    ("comparison", re.compile(r"(?<= )(<=|>=|==|!=|<|>)(?= )"), _comparison),
    ("boundary +1", re.compile(r"(?<![\w.])\d+(?![\w.'])"), _boundary),
    ("boundary -1", re.compile(r"(?<![\w.])[1-9]\d*(?![\w.'])"), _boundary_down),
    ("constant", re.compile(r"\btrue\b|\bfalse\b"),
     lambda m: "false" if m.group(0) == "true" else "true"),
    ("logic", re.compile(r"&&|\|\|"), lambda m: "||" if m.group(0) == "&&" else "&&"),
]

CONDITION = re.compile(r"^(\s*(?:\}\s*else\s+)?(?:if|while)\s*\()(.*)(\)\s*\{?\s*)$")
# A call whose result is not used: the whole statement can go.
CALL_STATEMENT = re.compile(r"^\s*[A-Za-z_][\w:.>-]*\s*\(.*\)\s*;\s*$")
SKIPPED_LINE = re.compile(r"^\s*(#|//|\*|/\*)|static_assert|\breturn\s+[^;]*;\s*//")


def mutants_of_line(text):
    """Every one-line fault of one source line, as (operator, new text)."""
    if SKIPPED_LINE.search(text) or '"' in text and text.count('"') % 2:
        return []
    code = re.sub(r'"(\\.|[^"\\])*"', lambda m: "\0" * len(m.group(0)), text)
    code = re.sub(r"//.*$", lambda m: "\0" * len(m.group(0)), code)
    found = []
    for name, pattern, replace in OPERATORS:
        for match in pattern.finditer(code):
            new = text[:match.start()] + replace(match) + text[match.end():]
            if new != text:
                found.append((name, new))
    condition = CONDITION.match(text)
    if condition and "\0" not in code[condition.start(2):condition.end(2)]:
        found.append(("negated condition",
                      condition.group(1) + "!(" + condition.group(2) + ")" + condition.group(3)))
    if CALL_STATEMENT.match(code) and not re.match(r"^\s*(return|delete|throw)\b", text):
        found.append(("call dropped", re.sub(r"\S.*$", ";", text)))
    return found


def tracked_sources():
    names = subprocess.run(["git", "ls-files"], cwd=ROOT, check=True,
                           capture_output=True, text=True).stdout.split()
    return [n for n in names if n.endswith(SOURCE_ENDINGS) and not n.startswith(EXCLUDED_FOLDERS)]


def changed_lines(base):
    """{file: set of line numbers} that the change since base adds or alters."""
    diff = subprocess.run(["git", "diff", "-U0", base, "--", "."], cwd=ROOT, check=True,
                          capture_output=True, text=True).stdout
    lines, current = {}, None
    for row in diff.splitlines():
        if row.startswith("+++ "):
            current = row[6:] if row.startswith("+++ b/") else None
        elif row.startswith("@@") and current:
            start, _, count = re.match(r"@@ -\S+ \+(\d+)(,(\d+))? @@", row).groups()
            count = 1 if count is None else int(count)
            lines.setdefault(current, set()).update(range(int(start), int(start) + count))
    return lines


def candidates(folders, base):
    sources = tracked_sources()
    if folders:
        prefixes = tuple(f.rstrip("/") + "/" for f in folders)
        chosen = {s: None for s in sources if s.startswith(prefixes)}
    else:
        changed = changed_lines(base)
        chosen = {s: changed[s] for s in sources if s in changed}
    planted = []
    for path, wanted in sorted(chosen.items()):
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="surrogateescape") as f:
            rows = f.read().split("\n")
        for number, text in enumerate(rows, 1):
            if wanted is not None and number not in wanted:
                continue
            for operator, new in mutants_of_line(text):
                planted.append((path, number, operator, text, new))
    return planted


def run(command, cwd, log, timeout=None):
    with open(log, "w") as out:
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return -1


def prepare(jobs):
    """A copy of the tracked files, built once; each mutant rebuilds what it touches."""
    os.makedirs(WORK, exist_ok=True)
    listing = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                             capture_output=True).stdout.split(b"\0")
    for name in filter(None, listing):
        name = name.decode("utf-8", "surrogateescape")
        source, target = os.path.join(ROOT, name), os.path.join(COPY, name)
        if not os.path.isfile(source) or os.path.islink(source):
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target) or not same_file_contents(source, target):
            shutil.copy(source, target)  # a fresh time: the build must see it as changed
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    configure = ["cmake", "-S", COPY, "-B", BUILD, *generator,
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVT_TESTS=ON"]
    if run(configure, ROOT, os.path.join(WORK, "configure.log")) != 0:
        sys.exit("mutants: the copy does not configure; see build-mutants/configure.log")
    if run(["cmake", "--build", BUILD, "-j", str(jobs)], ROOT, os.path.join(WORK, "build.log")) != 0:
        sys.exit("mutants: the copy does not build; see build-mutants/build.log")
    if suite(jobs, os.path.join(WORK, "suite.log")) != 0:
        sys.exit("mutants: the suite fails without a mutant; see build-mutants/suite.log")


def same_file_contents(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        return x.read() == y.read()


FAILED_TEST = re.compile(r"Test\s+#\d+: (\S+) \.*\s*\*\*\*")


def suite(jobs, log):
    # The whole suite, not stopped at its first failure: a test that fails
    # under load must not hide the ones the mutant really breaks.
    failed = run(["ctest", "-j", str(jobs), "--timeout", "60", "-E", EXCLUDED_TESTS], BUILD, log)
    if not failed:
        return 0
    # A test that fails under the load of the run and passes alone is not a
    # kill: the failed ones are run once more, one at a time.
    with open(log, errors="replace") as f:
        names = sorted(set(FAILED_TEST.findall(f.read())))
    # Load makes a test or two fail, never a crowd: that is a kill.
    if not names or len(names) > 5:
        return failed
    pattern = "^(" + "|".join(re.escape(name) for name in names) + ")$"
    return run(["ctest", "--timeout", "60", "--no-tests=error", "-R", pattern], BUILD, log + ".again",
               timeout=600)


def try_mutant(mutant, jobs):
    path, number, _, _, new = mutant
    target = os.path.join(COPY, path)
    with open(target, encoding="utf-8", errors="surrogateescape") as f:
        original = f.read()
    rows = original.split("\n")
    rows[number - 1] = new
    try:
        with open(target, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write("\n".join(rows))
        if run(["cmake", "--build", BUILD, "-j", str(jobs)], ROOT,
               os.path.join(WORK, "mutant-build.log"), timeout=900) != 0:
            return "not built"
        return "killed" if suite(jobs, os.path.join(WORK, "mutant-suite.log")) != 0 else "survived"
    finally:
        with open(target, "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(original)
        # The restored file must count as changed again, or the next build
        # would keep the mutant's objects.
        os.utime(target, None)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="*", help="folders whose every line is a candidate")
    parser.add_argument("--base", default="HEAD~1", help="without folders: the change since REV")
    parser.add_argument("--max", type=int, default=40, help="mutants to try, sampled (0: all)")
    parser.add_argument("--seed", type=int, default=1, help="the sample's seed")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--list", action="store_true", help="list the candidates, try none")
    arguments = parser.parse_args()

    planted = candidates(arguments.folders, arguments.base)
    total = len(planted)
    if arguments.max and total > arguments.max:
        planted = sorted(random.Random(arguments.seed).sample(planted, arguments.max))
    print(f"mutants: {total} candidates, trying {len(planted)}", flush=True)
    if arguments.list:
        for path, number, operator, old, new in planted:
            print(f"{path}:{number}: {operator}: {old.strip()}  =>  {new.strip()}")
        return
    prepare(arguments.jobs)
    counts = {"killed": 0, "survived": 0, "not built": 0}
    survivors = []
    for index, mutant in enumerate(planted, 1):
        started = time.monotonic()
        outcome = try_mutant(mutant, arguments.jobs)
        counts[outcome] += 1
        path, number, operator, old, new = mutant
        print(f"[{index}/{len(planted)}] {outcome:9} {path}:{number} {operator}"
              f" ({time.monotonic() - started:.0f} s)", flush=True)
        if outcome == "survived":
            survivors.append(mutant)
    print(f"\nplanted {len(planted)}, killed {counts['killed']}, survived {counts['survived']},"
          f" not built {counts['not built']}")
    for path, number, operator, old, new in survivors:
        print(f"\nSURVIVED {path}:{number} ({operator})\n  - {old.strip()}\n  + {new.strip()}")


if __name__ == "__main__":
    main()
