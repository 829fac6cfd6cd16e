"""The documents the package installs: README, the user guide and the
documents they link, byte for byte as the source has them and
uncompressed, with every picture they show installed beside them, every
link finding its file (by the name it is linked by, not a compressed copy)
and its heading among the installed files, and every file of the package
they name installed.

Usage: check-docs.py ROOT SOURCE_DIR
ROOT is the unpacked package; SOURCE_DIR the source tree.
"""
import glob
import os
import re
import sys

root, source = sys.argv[1], sys.argv[2]
doc = os.path.join(root, "usr/share/doc/vantorel")
# The documents installed, by their names in the source.
INSTALLED = ("README.md", "docs/guide.md", "docs/performance.md", "docs/performance-log.md", "docs/developing.md")

problems = []


def installed_text(name):
    """The text of an installed document."""
    with open(os.path.join(doc, name), encoding="utf-8", newline="") as f:
        return f.read()


def source_text(name):
    with open(os.path.join(source, name), encoding="utf-8", newline="") as f:
        return f.read()


def without_code_blocks(text):
    return re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)


def slug(heading):
    """The anchor a Markdown renderer gives a heading, as GitHub makes it."""
    heading = re.sub(r"[`*]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", heading).replace(" ", "-")


def anchors(text):
    """Every heading's anchor; a repeated heading gets -1, -2 ... as on GitHub."""
    seen, found = {}, set()
    for line in without_code_blocks(text).splitlines():
        if re.match(r"#{1,6} ", line):
            name = slug(line.lstrip("#"))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else f"{name}-{count}")
    return found


def installed_file(name):
    """The installed file a link to `name` (relative to the doc folder) finds:
    the file itself; a reader's link does not open a compressed copy."""
    path = os.path.join(doc, name)
    return path if os.path.exists(path) else None


for name in INSTALLED:
    text = installed_text(name)
    if text != source_text(name):
        problems.append(f"{name} is not the source's {name}")
    folder = os.path.dirname(name)
    for target in re.findall(r"\]\(([^)\s]+)\)", without_code_blocks(text)):
        if "://" in target or target.startswith("mailto:"):
            continue
        file, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(folder, file)) if file else name
        if linked in INSTALLED:
            linked_text = installed_text(linked)
        else:
            if not installed_file(linked):
                problems.append(f"{name} links {target}, which the package does not install")
            continue
        if anchor and anchor not in anchors(linked_text):
            problems.append(f"{name} links {target}, whose heading is not there")
    # Absolute names of the package's own files; a system file (Debian's
    # Python, say) is the system's.
    for token in re.findall(r"/usr/[^\s`'\"()\[\]<>,;|]+", text):
        token = token.rstrip(".:")
        if "vantorel" in token and not glob.glob(os.path.join(root, token.lstrip("/").rstrip("/"))):
            problems.append(f"{name} names {token}, which the package does not install")

for problem in dict.fromkeys(problems):
    print(f"installed documents: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
