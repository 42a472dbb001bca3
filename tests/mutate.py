#!/usr/bin/env python3
"""Mutation testing of a change: only the lines it touches.

Each mutant is one small fault put into one line the change added or
altered (git diff against BASE): a comparison or a condition flipped, a
statement or a check dropped, a constant off by one, an error path
swallowed. For each, the build is remade and the tests that cover the file
are run; a mutant that no test notices is a survivor, listed at the end.
The file is put back after every mutant, and on Ctrl+C.

    tests/mutate.py                       # the change against main
    tests/mutate.py --base HEAD~3 machine/machine.cpp
    tests/mutate.py --list                # the mutants only, nothing run

C++ (.cpp .h), NASM (.asm .inc) and shell (.sh). The tests' own sources
are left alone unless named. Which tests cover a file is mapped from its
folder (COVER below); --tests REGEX names them instead. Exit status: 0 no
survivor, 1 survivors, 2 bad usage. Called by hand (docs/testing.md).
"""

import argparse
import json
import os
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Folder (or file) -> what covers it: a test program (every test it holds)
# or a CTest test's name. The longest matching prefix wins.
COVER = {
    "driver/": ["machine_tests", "program_tests"],
    "frame/": ["machine_tests", "program_tests"],
    "field/": ["machine_tests", "FieldOnAarch64", "DosFieldTables"],
    "field/field_walk_i486.asm": ["DosFieldTables"],
    "text/": ["machine_tests"],
    "pcvideo/": ["machine_tests"],
    "machine/": ["machine_tests", "output_tests", "video_tests"],
    "output/": ["output_tests", "program_tests", "video_tests"],
    "app/": ["option_tests", "program_tests"],
    "app/messages.cpp": ["message_tests", "program_tests"],
    "platform/": ["program_tests", "output_tests", "option_tests", "SharedMachine"],
    "window/": ["output_tests", "WindowUnderXvfb", "WindowEndings", "WindowOnWayland"],
    "web/": ["WebPageInChromium"],
    "dos/": ["DosInstructionCheck", "DosMemory", "DosFieldTables", "DosBoxRun"],
    "dos/check-i386.sh": ["DosInstructionCheck"],
    "dos/display.cpp": ["dos_display_tests", "DosBoxRun"],
    "dos/tick_test.cpp": ["DosTimerTicks"],
    "dos/program_text.h": ["DosTimerTicks"],
    "uefi/": ["uefi_tests", "UefiOnFirmware"],
    "windows/": ["WindowsUnderWine"],
    "support/": ["machine_tests"],
    "tests/harness.h": ["machine_tests", "output_tests", "video_tests"],
    "tests/ci_skips.cpp": ["SkipsUnderCi"],
    "tests/ci/": ["SkipsUnderCi"],
}
LANGUAGES = {".cpp": "c++", ".h": "c++", ".asm": "nasm", ".inc": "nasm", ".sh": "shell"}


# ---- the mutations -----------------------------------------------------------

def _swaps(pairs):
    return [(re.compile(a), b, re.sub(r"\\b|\\", "", a).strip() + " -> " + b.strip()) for a, b in pairs]


CPP = _swaps([
    (r" == ", " != "), (r" != ", " == "), (r" <= ", " > "), (r" >= ", " < "),
    (r" < ", " >= "), (r" > ", " <= "), (r" && ", " || "), (r" \|\| ", " && "),
    (r"\btrue\b", "false"), (r"\bfalse\b", "true"),
    (r"return false;", "return true;"), (r"return true;", "return false;"),
    (r"return 1;", "return 0;"), (r"return 2;", "return 0;"), (r"return -1;", "return 0;"),
    (r"\+\+", "--"), (r"\bbreak;", ";"), (r"\bcontinue;", ";"),
])
SHELL = _swaps([
    (r" -eq ", " -ne "), (r" -ne ", " -eq "), (r" -lt ", " -ge "), (r" -gt ", " -le "),
    (r" -le ", " -gt "), (r" -ge ", " -lt "), (r" = ", " != "), (r" != ", " = "),
    (r" && ", " || "), (r" \|\| ", " && "), (r"\bexit 1\b", "exit 0"), (r"\bexit 2\b", "exit 0"),
    (r"\breturn 1\b", "return 0"), (r"\bif ! ", "if "), (r" -f ", " ! -f "), (r" -d ", " ! -d "),
    (r" -z ", " -n "), (r" -n ", " -z "),
])
# Each word of a pair for the other: a jump's condition reversed, a step the other way.
NASM = _swaps([(rf"\b{a}\b", b) for pair in ("jz jnz", "je jne", "jb jae", "ja jbe", "jl jge", "jg jle", "jc jnc",
                                              "inc dec", "add sub")
               for a, b in (pair.split(), pair.split()[::-1])])
NUMBER = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)(?![\w.])")


def _comment(line, language):
    s = line.strip()
    if not s:
        return True
    if language == "c++":
        return s.startswith(("//", "/*", "*", "#include", "#if", "#endif", "#else", "#define", "#ifndef"))
    if language == "nasm":  # a %define's or %assign's value is code
        return s.startswith(";") or (s.startswith("%") and not s.startswith(("%define", "%assign")))
    return s.startswith("#")


def _code(line, language):
    """The line without a trailing comment, and the comment."""
    marker = {"c++": "//", "nasm": ";", "shell": " #"}[language]
    at = line.find(marker)
    return (line, "") if at < 0 else (line[:at], line[at:])


def _masked(code):
    """The code with what string literals hold blanked, so that no rule matches inside one."""
    return re.sub(r'"(?:[^"\\]|\\.)*"', lambda m: '"' + "_" * (len(m.group(0)) - 2) + '"', code)


def mutants_of(line, language):
    """(description, mutated line) for one line of code."""
    if _comment(line, language):
        return []
    code, rest = _code(line.rstrip("\n"), language)
    masked = _masked(code)
    out = []
    rules = {"c++": CPP, "nasm": NASM, "shell": SHELL}[language]
    for pattern, replacement, name in rules:
        m = pattern.search(masked)
        if m and not (language == "c++" and name.startswith(("<", ">")) and "template" in code):
            out.append((name, code[:m.start()] + replacement + code[m.end():] + rest))
    # A constant off by one (the first number on the line).
    m = NUMBER.search(masked)
    if m and not (language == "c++" and "[" in code[:m.start()] and code.lstrip().startswith(("uint", "int", "char"))):
        text = m.group(1)
        value = int(text, 16) + 1 if text.lower().startswith("0x") else int(text) + 1
        new = hex(value) if text.lower().startswith("0x") else str(value)
        out.append((f"{text} -> {new}", code[:m.start()] + new + code[m.end():] + rest))
    stripped = code.strip()
    indent = code[:len(code) - len(code.lstrip())]
    if language == "c++":
        # A condition negated; a statement or a check dropped; an error path swallowed.
        m = re.search(r"\b(if|while) \(", code)
        if m:
            start = m.end()
            depth, end = 1, start
            while end < len(code) and depth:
                depth += {"(": 1, ")": -1}.get(code[end], 0)
                end += 1
            if depth == 0:
                cond = code[start:end - 1]
                out.append(("condition negated", code[:start] + "!(" + cond + ")" + code[end - 1:] + rest))
        if stripped.endswith(";") and not re.match(r"(return|throw|case|default|[\w:<>,]+\s+[\w*&]+\s*[=({;])", stripped) \
                and "{" not in stripped and "}" not in stripped:
            out.append(("statement dropped", indent + ";" + (" " + rest if rest else "")))
        if stripped.startswith("throw ") and stripped.endswith(";"):
            out.append(("error path swallowed (throw dropped)", indent + ";" + rest))
    elif language == "shell":
        if re.search(r"\|\| *\{", code):
            out.append(("error path swallowed (|| {...} never runs)", re.sub(r"\|\| *\{", "|| true || {", code, count=1) + rest))
        if not re.match(r"(if|then|else|elif|fi|do|done|case|esac|for|while|until|\}|\{|[\w]+\(\)|;;)\b", stripped) \
                and not stripped.endswith(("\\", "{", "(", "|", "&&", "||", "then", "do")) and not re.match(r"[\w]+=", stripped):
            out.append(("command dropped", indent + ":" + rest))
    elif language == "nasm":
        if re.match(r"[a-z]", stripped) and not stripped.endswith(":") and not re.match(r"(section|global|extern|bits|align|db|dw|dd|times|cpu)\b", stripped):
            out.append(("instruction dropped", indent + "nop" + (" " + rest if rest else "")))
    seen, unique = {line.rstrip("\n")}, []
    for name, new in out:
        if new not in seen:
            seen.add(new)
            unique.append((name, new))
    return unique


# ---- the change ----------------------------------------------------------------

def touched_lines(base, paths, with_tests):
    """{file: [line numbers]} of the lines the change added or altered."""
    done = subprocess.run(["git", "diff", "-U0", "--no-color", "--no-ext-diff", base, "--", *paths],
                          cwd=ROOT, capture_output=True, text=True)
    if done.returncode != 0:
        print(f"mutate.py: git diff {base}: {done.stderr.strip()}", file=sys.stderr)
        sys.exit(2)
    diff = done.stdout
    lines, current = {}, None
    for row in diff.splitlines():
        if row.startswith("+++ "):
            name = row[6:] if row.startswith("+++ b/") else None
            keep = name and os.path.splitext(name)[1] in LANGUAGES and os.path.exists(os.path.join(ROOT, name))
            if keep and name.startswith("tests/") and not with_tests and name not in paths:
                keep = name in COVER  # the tests' own sources: only the harness
            current = name if keep else None
        elif row.startswith("@@") and current:
            m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", row)
            first, count = int(m.group(1)), int(m.group(2) or 1)
            lines.setdefault(current, []).extend(range(first, first + count))
    return lines


def covering(name):
    best = max((p for p in COVER if name.startswith(p)), key=len, default=None)
    if best:
        return COVER[best]
    base = os.path.basename(name)
    if name.startswith("tests/"):
        return [base]  # resolved against the tests' commands
    return []


def ctest_tests(build):
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True, check=True)
    return json.loads(shown.stdout).get("tests", [])


def select(tests, covers):
    """The CTest names that the cover list means: a program's tests, a test by name, a script's."""
    names = []
    for t in tests:
        command = t.get("command") or [""]
        program = os.path.basename(command[0])
        script = os.path.basename(command[1]) if len(command) > 1 else ""
        if t["name"] in covers or program in covers or script in covers or any(
                os.path.basename(c) in covers for c in command):
            names.append(t["name"])
    return names


# ---- the run ---------------------------------------------------------------------

def run(command, timeout):
    """(status, output); status None when it ran past `timeout` and was ended, its children with it."""
    process = subprocess.Popen(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               start_new_session=True)
    try:
        out, _ = process.communicate(timeout=timeout)
        return process.returncode, out
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return None, "timed out"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("paths", nargs="*", help="only these files (default: every file the change touches)")
    parser.add_argument("--base", default="main", help="what the change is against (default: main)")
    parser.add_argument("--build", default="build", help="a configured build tree (default: build)")
    parser.add_argument("--jobs", type=int, default=6, help="build jobs (default: 6)")
    parser.add_argument("--max", type=int, default=30, help="at most this many mutants (default: 30)")
    parser.add_argument("--time-limit", type=int, default=900, help="stop starting mutants after this many seconds (default: 900)")
    parser.add_argument("--timeout", type=int, default=180,
                        help="a build, or the covering tests, taking longer kills the mutant (default: 180)")
    parser.add_argument("--tests", help="a ctest -R regular expression instead of the folder map")
    parser.add_argument("--with-tests", action="store_true", help="mutate the tests' own sources too")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    args = parser.parse_args()

    build = os.path.join(ROOT, args.build) if not os.path.isabs(args.build) else args.build
    lines = touched_lines(args.base, args.paths, args.with_tests)
    mutants = []  # (file, line number, description, new line)
    per_line = []
    for name, numbers in sorted(lines.items()):
        text = open(os.path.join(ROOT, name), encoding="utf-8").read().split("\n")
        language = LANGUAGES[os.path.splitext(name)[1]]
        for n in numbers:
            if n - 1 < len(text):
                per_line.append([(name, n, d, new) for d, new in mutants_of(text[n - 1], language)])
    # A file no test covers spends none of the budget: it is named at the end.
    uncovered = sorted({p[0][0] for p in per_line if p and not covering(p[0][0]) and not args.tests})
    per_line = [p for p in per_line if p and p[0][0] not in uncovered]
    # One mutant a line first, so that a small --max spreads over the change.
    depth = 0
    while len(mutants) < args.max and any(len(p) > depth for p in per_line):
        for p in per_line:
            if len(p) > depth and len(mutants) < args.max:
                mutants.append(p[depth])
        depth += 1
    if not mutants and not uncovered:
        print(f"no lines to mutate in the change against {args.base}")
        return 0
    for name in uncovered:
        print(f"no test covers {name}: its lines are not mutated (COVER in {os.path.relpath(__file__, ROOT)})")
    if args.list:
        for name, n, d, new in mutants:
            print(f"{name}:{n}: {d}\n    {new.strip()}")
        return 0

    if not os.path.exists(os.path.join(build, "CTestTestfile.cmake")):
        print(f"{build} is not a configured build tree (cmake -B {args.build})", file=sys.stderr)
        return 2
    code, out = run(["cmake", "--build", build, "-j", str(args.jobs)], args.timeout * 4)
    if code != 0:
        print("the unmutated tree does not build:\n" + out[-3000:], file=sys.stderr)
        return 2
    tests = ctest_tests(build)

    originals = {}

    def restore(*_):
        for path, content in originals.items():
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
        originals.clear()

    signal.signal(signal.SIGINT, lambda *_: (restore(), sys.exit(130)))
    signal.signal(signal.SIGTERM, lambda *_: (restore(), sys.exit(143)))
    start, results = time.monotonic(), []
    try:
        for i, (name, n, description, new) in enumerate(mutants, 1):
            if time.monotonic() - start > args.time_limit:
                print(f"time limit: {len(mutants) - i + 1} mutants not run")
                break
            path = os.path.join(ROOT, name)
            original = open(path, encoding="utf-8").read()
            text = original.split("\n")
            text[n - 1] = new
            originals[path] = original
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(text))
            regex = args.tests
            if not regex:
                names = select(tests, covering(name))
                regex = "^(" + "|".join(re.escape(t) for t in names) + ")$" if names else None
            if not regex:
                outcome = "no test covers it"
            else:
                # Only the test programs when they are all the cover (much less to link).
                programs = [c for c in covering(name) if c.endswith("_tests")]
                targets = ["--target", *programs] if programs and not args.tests and len(programs) == len(covering(name)) else []
                code, out = run(["cmake", "--build", build, "-j", str(args.jobs), *targets], args.timeout * 5)
                if code != 0:
                    outcome = "not built (the compiler caught it)" if code else "build timed out"
                else:
                    # The first failure kills the mutant: no need to wait for the rest.
                    code, out = run(["ctest", "--test-dir", build, "-j", str(args.jobs), "-R", regex,
                                     "--stop-on-failure"], args.timeout)
                    outcome = "survived" if code == 0 else "killed" if code else "killed (timed out)"
            restore()
            results.append((name, n, description, new, outcome))
            print(f"[{i}/{len(mutants)}] {outcome}: {name}:{n}: {description}", flush=True)
    finally:
        restore()
        run(["cmake", "--build", build, "-j", str(args.jobs)], args.timeout * 4)

    survivors = [r for r in results if r[4] in ("survived", "no test covers it")]
    survivors += [(name, 0, "no test covers the file", "", "not run") for name in uncovered]
    counted = [r for r in results if not r[4].startswith(("not built", "build timed"))]
    print(f"\n{len(counted)} mutants built and tested, {len(survivors)} survived"
          f" ({len(results) - len(counted)} did not build) in {time.monotonic() - start:.0f} s")
    for name, n, description, new, outcome in survivors:
        print(f"  SURVIVED {name}:{n}: {description} ({outcome})\n      {new.strip()}")
    return 1 if survivors else 0


if __name__ == "__main__":
    sys.exit(main())
