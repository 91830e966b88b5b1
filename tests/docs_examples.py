"""Every shell and Python example of README.md and docs/*.md, run on the sample game, so that the
guides keep saying what the programs do; and every link of theirs to a file or a heading leads
to one.

Each block fenced ```sh (or bash, shell) or ```python runs in a folder of its own holding:
  game/, addon/        the sample game and the add-on's folder (make-sample-game game addon)
  BuildWA.PRX ...      copies of the game's archives and of QuillmereLevels.prx
  my.lvs               the add-on's level
  Old.PRX, New.PRX     Levels.PRX, and Levels.PRX with LVS 18010 replaced by my.lvs
with the build's prx, quillmere-installer and make-sample-game on PATH and its module on
PYTHONPATH. Each command of a shell block must end with status 0, or with N where its comment ends
in "status N"; a Python block must end with status 0. A block fenced ```output right after one gives
its standard output, which must be the same. A block whose fence also says norun (```sh norun) is
not run. Usage: docs_examples.py BUILD_DIR SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

BUILD = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
SHELLS = {"sh", "bash", "shell"}
PYTHONS = {"python", "py"}


class Block:
    def __init__(self, path, line, words, text):
        self.path, self.line, self.words, self.text = path, line, words, text
        self.output = None

    @property
    def language(self):
        return self.words[0] if self.words else ""

    @property
    def where(self):
        return "%s:%d" % (os.path.relpath(self.path, SOURCE), self.line)


def blocks_of(path):
    """The fenced blocks of a Markdown file, each output block given to the block before it."""
    found = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    previous_end = None
    while i < len(lines):
        fence = re.match(r"^(```+)\s*(.*)$", lines[i])
        if not fence:
            if lines[i].strip():
                previous_end = None
            i += 1
            continue
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith(fence.group(1)):
            body.append(lines[i])
            i += 1
        i += 1
        block = Block(path, start + 1, fence.group(2).split(), "\n".join(body) + "\n")
        if block.language == "output" and previous_end is not None and found:
            found[-1].output = block.text
        else:
            found.append(block)
        previous_end = i
    return found


def comment_of(line):
    """The text after a '#' that begins a comment (outside quotes, after a blank), or None."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
            elif c == "\\" and quote == '"':
                continue
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[i + 1:]
    return None


def shell_script(block):
    """The block as a script that checks each command's status as its comment states it."""
    script = ["set -o pipefail"]
    lines = block.text.split("\n")
    i = 0
    while i < len(lines):
        number = block.line + 1 + i
        command = lines[i]
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command = command[:-1] + "\n" + lines[i]
        i += 1
        if not command.strip() or command.strip().startswith("#"):
            continue
        comment = comment_of(command.split("\n")[-1]) or ""
        stated = re.search(r"status (\d+)\s*$", comment)
        expected = int(stated.group(1)) if stated else 0
        shown = command.split("\n")[0].strip().replace("'", "'\\''")
        script.append(command)
        script.append("s=$?; if [ $s -ne %d ]; then echo 'line %d: status '$s', expected %d: %s' >&2; exit 1; fi"
                      % (expected, number, expected, shown))
    return "\n".join(script) + "\n"


def make_folder():
    folder = tempfile.mkdtemp(prefix="prx-docs-example-")
    run = lambda *command: subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL)
    run(os.path.join(BUILD, "make-sample-game"), "game", "addon")
    for archive in glob.glob(os.path.join(folder, "game", "Resource", "*.PRX")):
        shutil.copy(archive, folder)
    shutil.copy(os.path.join(folder, "addon", "Override", "QuillmereLevels.prx"), folder)
    shutil.copy(os.path.join(folder, "addon", "Override", "Quillmere.lvs"), os.path.join(folder, "my.lvs"))
    shutil.copy(os.path.join(folder, "Levels.PRX"), os.path.join(folder, "Old.PRX"))
    shutil.copy(os.path.join(folder, "Levels.PRX"), os.path.join(folder, "New.PRX"))
    run(os.path.join(BUILD, "tools", "prx"), "replace", "New.PRX", "-t", "LVS", "-i", "18010", "my.lvs")
    return folder


def environment(folder):
    env = {key: value for key, value in os.environ.items() if not key.startswith(("PRX_", "PYTHON"))}
    env.update(PATH=os.pathsep.join([os.path.join(BUILD, "tools"), BUILD, "/usr/bin", "/bin"]),
               PYTHONPATH=os.path.join(BUILD, "python"), PYTHONDONTWRITEBYTECODE="1", HOME=folder,
               LC_ALL="C.UTF-8")
    return env


def run_block(block):
    """None when the block does what it says, else why not."""
    folder = make_folder()
    try:
        env = environment(folder)
        if block.language in SHELLS:
            command = ["bash", "-c", shell_script(block)]
        else:
            # Run as the guide's own lines, so that a traceback names the guide and its line.
            env.update(DOCS_EXAMPLE="\n" * block.line + block.text, DOCS_EXAMPLE_FILE=os.path.relpath(block.path, SOURCE))
            command = ["/usr/bin/python3", "-c", "import os; exec(compile(os.environ.pop('DOCS_EXAMPLE'), "
                       "os.environ.pop('DOCS_EXAMPLE_FILE'), 'exec'))"]
        try:
            ran = subprocess.run(command, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        except subprocess.TimeoutExpired:
            return "did not end within 120 seconds"
        out = ran.stdout.decode(errors="replace")
        err = ran.stderr.decode(errors="replace")
        if ran.returncode != 0:
            return "status %d\n%s" % (ran.returncode, err[-2000:])
        if block.output is not None and out != block.output:
            return "its output is not the one stated:\n--- stated\n%s--- printed\n%s" % (block.output, out)
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def slug(heading):
    """A heading's anchor, as Markdown renderers make it."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower().replace("`", ""))
    return text.replace(" ", "-")


def broken_links(path):
    """The links of a guide to another file of the project, or to a heading, that lead nowhere."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    prose = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    broken = []
    for target in re.findall(r"\]\(([^)\s]+)\)", prose):
        if re.match(r"^[a-z]+:", target):
            continue
        name, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
        if not os.path.exists(linked):
            broken.append(target)
        elif anchor:
            with open(linked, encoding="utf-8") as f:
                headings = [slug(h) for h in re.findall(r"^#+ (.*)$", re.sub(r"^```.*?^```", "", f.read(), flags=re.S | re.M), re.M)]
            if anchor not in headings:
                broken.append(target)
    return broken


def main():
    guides = [os.path.join(SOURCE, "README.md")] + sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))
    # A build without the module (-DPRX_BUILD_PYTHON=OFF) runs the shell examples alone.
    has_module = os.path.isdir(os.path.join(BUILD, "python", "prx"))
    ran = skipped = 0
    failures = []
    for guide in guides:
        for target in broken_links(guide):
            failures.append(target)
            print("FAILED: %s: the link %s leads nowhere" % (os.path.relpath(guide, SOURCE), target))
        for block in blocks_of(guide):
            if block.language not in SHELLS | PYTHONS:
                continue
            if "norun" in block.words[1:] or (block.language in PYTHONS and not has_module):
                skipped += 1
                continue
            ran += 1
            why = run_block(block)
            if why:
                failures.append(block)
                print("FAILED: %s (%s): %s" % (block.where, block.language, why))
    print("%d examples ran, %d not run (norun%s), in %d guides; %d failed (examples and links)"
          % (ran, skipped, "" if has_module else ", or Python without the module", len(guides), len(failures)))
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
