#!/usr/bin/env python3
"""Checks that a new machine gets every Debian package the build and the tests use.

Configures the project with CMake's trace, collects every file the configure step
read (CMake package files, pkg-config .pc files, the programs it found) and every
program the tests and scripts start, finds the Debian package owning each, and fails
unless that package is on a new machine already or comes with the install list
through hard dependencies (Depends, Pre-Depends) alone: apt installs without
recommendations.
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_DIRS = ("tests", "scripts", "bench", ".ci")
# Programs are looked up where Debian puts them, not in a user's own PATH additions.
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def run(cmd, check=True):
    return subprocess.run(cmd, check=check, text=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=dict(os.environ, LC_ALL="C"))


def read_fresh(path):
    names = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 2 and not line.startswith("#") and parts[0] == "apt":
                names.add(parts[1].split(":")[0])  # "libfoo:amd64" is libfoo
    return names


def read_install_list(path):
    if path:
        with open(path, encoding="utf-8") as f:
            return [w for line in f for w in line.split("#")[0].split()]
    return run(["bash", os.path.join(ROOT, "scripts", "deps.sh"), "--list"]).stdout.split()


def hard_closure(start, present):
    """Packages apt installs for `start` without recommendations, given `present`.

    An alternative group (a | b) is met by a member already there, else by its
    first member, as apt chooses; a virtual name by its first provider."""
    closure, todo = set(), [p for p in start]
    while todo:
        batch = sorted({p for p in todo if p not in closure})
        todo = []
        if not batch:
            break
        closure.update(batch)
        out = run(["apt-cache", "depends", "--no-recommends", "--no-suggests", "--no-conflicts",
                   "--no-breaks", "--no-replaces", "--no-enhances"] + batch, check=False).stdout
        groups, group, last = [], [], None
        for line in out.splitlines():
            m = re.match(r"^  (\|?)(Depends|PreDepends): (.+)$", line)
            if m:
                name = m.group(3).strip().split(":")[0]
                last = {"name": name.strip("<>"), "virtual": name.startswith("<"), "providers": []}
                group.append(last)
                if not m.group(1):
                    groups.append(group)
                    group = []
            elif line.startswith("    ") and last is not None and last["virtual"]:
                last["providers"].append(line.strip().split(":")[0])
            elif not line.startswith(" "):
                last = None
        for g in groups:
            names = [n for alt in g for n in ([alt["name"]] if not alt["virtual"] else alt["providers"])]
            if any(n in present or n in closure for n in names):
                continue
            if names:
                todo.append(names[0])
    return closure


def traced_configure(build_dir):
    os.makedirs(build_dir, exist_ok=True)
    trace = os.path.join(build_dir, "trace.json")
    r = run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DKORVEL_BENCH=ON",
             "--trace-expand", "--trace-format=json-v1", "--trace-redirect=" + trace], check=False)
    if r.returncode != 0:
        sys.exit("the configure step failed:\n" + r.stdout[-3000:] + r.stderr[-3000:])
    return trace, os.path.join(build_dir, "CMakeCache.txt")


def configure_inputs(trace, cache):
    """Files outside the project that the configure step read, found and links."""
    files, modules = set(), set()
    with open(trace, encoding="utf-8") as f:
        for line in f:
            d = json.loads(line)
            if "file" in d:
                files.add(d["file"])
            if d.get("cmd") == "execute_process":
                args = ";".join(d.get("args", [])).split(";")
                if any(a.endswith("pkg-config") for a in args) and "--exists" in args:
                    for a in args[args.index("--exists") + 1:]:
                        if re.match(r"^[A-Z_]+$", a):  # the next keyword of execute_process
                            break
                        if a:
                            modules.add(re.split(r"[<>=! ]", a)[0])
    # Programs the configure step found, and the libraries the build links: libraries
    # it found but does not use (optional parts of CMake's own modules) need no package.
    with open(cache, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^[^#/][^:]*:FILEPATH=(/.+)$", line.strip())
            if m and os.path.isfile(m.group(1)) and os.access(m.group(1), os.X_OK) \
                    and ".so" not in os.path.basename(m.group(1)):
                files.add(m.group(1))
    ninja = os.path.join(os.path.dirname(cache), "build.ninja")
    with open(ninja, encoding="utf-8") as f:
        for line in f:
            if line.lstrip().startswith("LINK_LIBRARIES = "):
                files.update(w for w in line.split()[2:] if w.startswith("/") and os.path.isfile(w))
    # Every .pc file pkg-config reads for those modules, requirements included.
    seen, todo = set(), sorted(modules)
    while todo:
        mod = todo.pop()
        if mod in seen:
            continue
        seen.add(mod)
        pc = run(["pkg-config", "--path", mod], check=False).stdout.strip()
        if pc:
            files.add(pc)
        req = run(["pkg-config", "--print-requires", "--print-requires-private", mod], check=False).stdout
        todo += [re.split(r"[<>=! ]", r.strip())[0] for r in req.splitlines() if r.strip()]
    build = os.path.dirname(cache)
    ours = tuple(os.path.join(d, "") for d in {ROOT, os.path.realpath(ROOT), build, os.path.realpath(build)})
    return {f for f in files if not f.startswith(ours)}


CPP_PROGRAM = re.compile(r'\b(?:start|execute|startDetached|run|findExecutable)\(\s*'
                         r'(?:QStringLiteral\(|QString\(|u)?"([^"\s]+)"')
# In a string literal: "import m" or "from m import name" (the module, never the name).
PY_IMPORT = re.compile(r'"(?:[^"\\]|\\.)*?\b(?:from ([A-Za-z_][\w.]*) import|import ([A-Za-z_][\w.]*))')
SHELL_SPLIT = re.compile(r"\|\||&&|[|;&(`]|\$\(|\bthen\b|\bdo\b|\belse\b|!")
SHELL_SKIP = {"sudo", "exec", "env", "time", "timeout", "command", "nohup", "xvfb-run", "if",
              "while", "until", "elif"}


def shell_programs(text):
    found = set()
    for raw in text.splitlines():
        line = raw.split(" #")[0] if not raw.lstrip().startswith("#") else ""
        for part in SHELL_SPLIT.split(line):
            words = part.split()
            while words and (re.match(r"^[A-Za-z_]\w*=", words[0]) or words[0] in SHELL_SKIP
                             or words[0].startswith("-")):
                if words[0] in ("sudo", "exec", "xvfb-run", "timeout", "time", "nohup", "env"):
                    found.add(words[0])
                words = words[1:]
                if words and re.match(r"^\d", words[0]):  # timeout's duration
                    words = words[1:]
            if words:
                found.add(words[0].strip("'\""))
    return found


def called_programs():
    """Programs (and Python modules) the tests, benchmarks and scripts start."""
    progs, modules = set(), set()
    for d in SOURCE_DIRS:
        for path in glob.glob(os.path.join(ROOT, d, "**", "*"), recursive=True):
            if not os.path.isfile(path):
                continue
            try:
                text = open(path, encoding="utf-8").read()
            except (UnicodeDecodeError, OSError):
                continue
            if path.endswith((".cpp", ".h")):
                progs.update(CPP_PROGRAM.findall(text))
                if "python3" in text:
                    modules.update((a or b).split(".")[0] for a, b in PY_IMPORT.findall(text))
            elif path.endswith(".sh") or text.startswith("#!/usr/bin/env bash") or text.startswith("#!/bin/sh"):
                progs.update(shell_programs(text))
            elif path.endswith(".py"):
                modules.update(re.findall(r"^\s*(?:import|from) ([A-Za-z_]\w*)", text, re.M))
    files = set()
    for p in progs:
        path = p if p.startswith("/") else shutil.which(p, path=SYSTEM_PATH)
        if path and os.path.isfile(path) and not path.startswith(ROOT):
            files.add(path)
    for m in sorted(modules):
        r = run(["/usr/bin/python3", "-c", "import %s, sys; sys.stdout.write(getattr(%s, '__file__', '') or '')" % (m, m)],
                check=False)
        if r.returncode == 0 and r.stdout.startswith("/"):
            files.add(r.stdout)
        elif r.returncode != 0:
            files.add("python module " + m)
    return files


def variants(path):
    """A path as dpkg may have recorded it: as given, resolved, and across the /usr merge."""
    out = []
    for p in (path, os.path.realpath(path)):
        out.append(p)
        for a, b in (("/usr/lib/", "/lib/"), ("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/")):
            if p.startswith(a):
                out.append(b + p[len(a):])
            elif p.startswith(b):
                out.append(a + p[len(b):])
    return list(dict.fromkeys(out))


def owners(paths):
    """The packages owning each path (empty when none does), from one dpkg query."""
    asked = {p: variants(p) for p in paths if p.startswith("/")}
    everything = sorted({v for vs in asked.values() for v in vs})
    found = {}
    if everything:
        out = run(["dpkg-query", "-S"] + everything, check=False).stdout
        for line in out.splitlines():
            head, _, tail = line.partition(": ")
            if not head.startswith("diversion"):
                found.setdefault(tail.strip(), set()).update(p.strip().split(":")[0] for p in head.split(","))
    result = {}
    for path in paths:
        result[path] = set()
        for v in asked.get(path, []):
            if v in found:
                result[path] = found[v]
                break
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--packages", help="install list to check (a file of names); default: scripts/deps.sh --list")
    ap.add_argument("--fresh", default=os.path.join(ROOT, "..", "shared", "fresh-machine-packages.txt"),
                    help="packages a new machine has (apt<TAB>name<TAB>version lines)")
    ap.add_argument("--build-dir", help="configure here (kept); default: a temporary folder")
    ap.add_argument("--reuse", action="store_true", help="use the trace already in --build-dir")
    args = ap.parse_args()

    fresh = read_fresh(args.fresh)
    install = read_install_list(args.packages)
    closure = hard_closure(install, fresh)

    tmp = None
    build = args.build_dir
    if not build:
        tmp = tempfile.TemporaryDirectory(prefix="korvel-deps-")
        build = tmp.name
    trace = os.path.join(build, "trace.json")
    cache = os.path.join(build, "CMakeCache.txt")
    if not (args.reuse and os.path.isfile(trace) and os.path.isfile(cache)):
        trace, cache = traced_configure(build)
    files = configure_inputs(trace, cache) | called_programs()

    missing = {}
    for path, pkgs in owners(files).items():
        if pkgs & fresh or pkgs & closure:
            continue
        key = ", ".join(sorted(pkgs)) if pkgs else "(no Debian package)"
        missing.setdefault(key, []).append(path)
    print("checked %d files against %d packages (%d on a new machine, %d installed by the list)"
          % (len(files), len(fresh | closure), len(fresh), len(closure - fresh)))
    if missing:
        print("not on a new machine and not installed by the install list through hard dependencies:")
        for key in sorted(missing):
            paths = sorted(missing[key])
            print("  %s: %s%s" % (key, paths[0], " (+%d more)" % (len(paths) - 1) if len(paths) > 1 else ""))
        return 1
    print("every package the build and the tests use is installed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
