"""The README that the package installs names only what an installed system
has: every file it links, shows or names is in the package, every link
within it finds its heading, and no developer's command or file of the
source tree is left in it.

Usage: check-readme.py ROOT SOURCE_DIR
ROOT is the unpacked package; SOURCE_DIR the source tree, whose top-level
names (app/, tests/, ./run ...) the installed README must not name unless
the package installs them beside it.
"""
import glob
import gzip
import os
import re
import sys

root, source = sys.argv[1], sys.argv[2]
doc = os.path.join(root, "usr/share/doc/vantorel")
with gzip.open(os.path.join(doc, "README.md.gz"), "rt", encoding="utf-8") as f:
    text = f.read()

problems = []

if "developer -->" in text or "<!-- developer" in text:
    problems.append("a developer part's marker is left in it")

# Developer commands, and the build folder, which no installed system has.
for word in ("./run", "./test", "cmake", "cpack", "ctest", "ninja", "xvfb-run", "build/", "bench/", "fuzz/",
             "tests/", ".ci/"):
    if re.search(r"(?<![\w./-])" + re.escape(word) + r"(?![\w-])", text, re.IGNORECASE):
        problems.append(f"it names the developer's {word}")


def slug(heading):
    """The anchor a Markdown renderer gives a heading, as GitHub makes it."""
    heading = re.sub(r"[`*_]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", heading).replace(" ", "-")


anchors = {slug(line.lstrip("#")) for line in text.splitlines() if re.match(r"#{1,6} ", line)}


def installed_in_doc(name):
    return bool(glob.glob(os.path.join(doc, name.rstrip("/"))))


# Links and pictures: ](target).
for target in re.findall(r"\]\(([^)\s]+)\)", text):
    if "://" in target or target.startswith("mailto:"):
        continue
    if target.startswith("#"):
        if target[1:] not in anchors:
            problems.append(f"the link {target} finds no heading")
    elif not installed_in_doc(target.split("#")[0]):
        problems.append(f"it links {target}, which the package does not install beside it")

# Names of the source tree (a top-level folder with a path in it, or a
# top-level file in backquotes) and absolute names of the package's own.
top = set(os.listdir(source)) - {".git"}
top_files = {name for name in top if os.path.isfile(os.path.join(source, name))}
for token in re.findall(r"[^\s`'\"()\[\]<>,;|]+", text):
    token = token.rstrip(".:")
    if token.startswith("/"):
        # The package's own files; a system file (Debian's Python, say) is
        # the system's.
        if token.startswith("/usr/") and "vantorel" in token:
            if not glob.glob(os.path.join(root, token.lstrip("/").rstrip("/"))):
                problems.append(f"it names {token}, which the package does not install")
        continue
    name = token[2:] if token.startswith("./") else token
    first = name.split("/")[0]
    if first in top and ("/" in name or token.startswith("./")) and not installed_in_doc(name):
        problems.append(f"it names {token} of the source tree, which the package does not install")
for quoted in re.findall(r"`([^`\n]+)`", text):
    if quoted in top_files and not installed_in_doc(quoted):
        problems.append(f"it names {quoted} of the source tree, which the package does not install")

for problem in dict.fromkeys(problems):
    print(f"installed README: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
