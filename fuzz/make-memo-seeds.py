#!/usr/bin/env python3
# Writes the hand-made seeds of the memo's fuzz target into fuzz/memo-corpus/
# (the input layout is in fuzz/FuzzMemo.h). Seeds that a fuzzing run found
# are kept beside them as they were found.
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# The pieces a text is made of, by their byte (FuzzMemo.cpp's Pieces).
PIECE = {'a': 0, 'b': 1, '7': 2, '-': 3, '.': 4, ' ': 5, '\n': 6, '\r\n': 7, '\r': 8,
         'é': 9, '開': 10, '😀': 11, '\t': 12}
# A line and a column past the ends: clamped to the end of the text.
END = b'\xff\xff'
UNDO = bytes([5])


def tokens(s):
    """The pieces of a string, CR LF as one."""
    out, i = [], 0
    while i < len(s):
        step = 2 if s[i:i + 2] == '\r\n' else 1
        out.append(s[i:i + step])
        i += step
    return out


def pieces(ps):
    return bytes(PIECE[p] for p in ps)


def text(ps):
    assert len(ps) < 256
    return bytes([len(ps)]) + pieces(ps)


def pos(offset):
    return bytes([offset >> 8, offset & 255])


def type_at_caret(ch):
    return bytes([0, PIECE[ch]])


def type_at(offset, ch):
    return bytes([1]) + pos(offset) + bytes([PIECE[ch]])


def insert(offset, ps):
    return bytes([2]) + pos(offset) + bytes([len(ps) - 1]) + pieces(ps)


def remove(a, b):
    return bytes([3]) + a + b


def replace(a, b, ps, typing=False):
    return bytes([4 | (8 if typing else 0)]) + a + b + bytes([len(ps) - 1]) + pieces(ps)


def copy(a, b, crlf=False):
    return bytes([6 | (8 if crlf else 0)]) + a + b


def check(offset, column=1, count=3):
    return bytes([7]) + pos(offset) + bytes([column, count])


def reload(ps):
    return bytes([7 | 8, len(ps)]) + pieces(ps)


listing = tokens("   7 -7.7\r\n  .7  77\r\n")
seeds = {
    'listing-delete-all-undo': text(listing) + remove(pos(0), END) + check(0) + UNDO + copy(pos(0), END)
    + copy(pos(3), pos(14), True) + check(12),
    'typing-runs-undo': text(listing) + type_at_caret('a') + type_at_caret('b') + type_at_caret('7')
    + type_at(12, '-') + type_at_caret('.') + UNDO + UNDO + UNDO + check(2),
    'utf8-and-stray-cr': text(tokens("é開 😀\r\n\ra\rb\r\n")) + copy(pos(0), END, True) + remove(pos(2), pos(4))
    + UNDO + replace(pos(1), pos(6), tokens("b\r\n開\n") + ['😀']) + copy(pos(0), END) + UNDO + check(3),
    'selection-replaced-by-typing': text(listing) + replace(pos(2), pos(15), ['a'], True) + type_at_caret('b')
    + type_at_caret('é') + copy(pos(0), END) + UNDO + check(5) + UNDO,
    'past-the-hundred-edits': text(listing)
    + b''.join(type_at(i % 20, 'b') + remove(pos(i % 7), pos(i % 7 + 1)) for i in range(60)) + UNDO * 130 + check(4),
    'reload-forgets-edits': text(listing) + insert(3, tokens("\n\n7")) + reload(tokens("ab\r\n")) + UNDO
    + type_at_caret('a') + UNDO + check(1),
    'empty-text': bytes([0]) + type_at_caret('a') + insert(0, ['\n']) + UNDO + UNDO + UNDO + remove(pos(0), END)
    + copy(pos(0), END, True) + check(0),
    # Bytes 0xF0 and above are loaded as they are: invalid UTF-8.
    'invalid-utf8': bytes([6, 0, 0xf5, 6, 0xff, 9, 0xfe]) + copy(pos(0), END) + remove(pos(1), pos(3)) + UNDO + check(2),
}

for name, data in seeds.items():
    with open(os.path.join(HERE, 'memo-corpus', f'{name}.bin'), 'wb') as f:
        f.write(data)
