"""The documents the package installs are the user's: README and the user
guide, byte for byte as the source has them, with every picture they show
installed beside them, every link finding its file and its heading, and
every file of the package they name installed.

A link to one of the developer's documents, which the package leaves out,
is followed in the source tree instead; a link to any other file must find
it in the package.

Usage: check-docs.py ROOT SOURCE_DIR
ROOT is the unpacked package; SOURCE_DIR the source tree.
"""
import glob
import gzip
import os
import re
import sys

root, source = sys.argv[1], sys.argv[2]
doc = os.path.join(root, "usr/share/doc/vantorel")
# The documents installed, by their names in the source.
INSTALLED = ("README.md", "docs/guide.md")
# What README and the guide may link although the package leaves it out.
LEFT_OUT = ("docs/developing.md", "docs/performance.md", "docs/performance-log.md")

problems = []


def installed_text(name):
    """The text of an installed document, compressed as Debian wants it."""
    with gzip.open(os.path.join(doc, name + ".gz"), "rt", encoding="utf-8", newline="") as f:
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
    the file itself, or its compressed copy."""
    for candidate in (name, name + ".gz"):
        path = os.path.join(doc, candidate)
        if os.path.exists(path):
            return path
    return None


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
        elif linked in LEFT_OUT:
            if not os.path.exists(os.path.join(source, linked)):
                problems.append(f"{name} links {target}, which the source does not have")
                continue
            linked_text = source_text(linked)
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
