#!/usr/bin/env python3
"""Prints lv2info's description of a plug-in in a canonical order, so two
descriptions can be compared line by line.

lilv gives the values of a many-valued field (a port's types and properties,
the required features, the presets) in the order of its triple store's index,
which rests on where each node landed in memory: two runs, or the same bundle
read on two machines, can list the same set in different orders. Each field's
values are sorted here; everything else is left as lv2info wrote it.

  lv2info URI | scripts/lv2info-canonical.py
"""
import re
import sys

# "<tabs>Label:<spaces>value" opens a field; "<tabs><spaces>value" with the
# same tabs continues it.
FIELD = re.compile(r"^(\t+)([^\t :][^:]*:)( *)(.*)$")
MORE = re.compile(r"^(\t+)( +)(\S.*)$")


def canonical(lines):
    out, i = [], 0
    while i < len(lines):
        m = FIELD.match(lines[i])
        if not m:
            out.append(lines[i])
            i += 1
            continue
        tabs, label, pad, first = m.groups()
        values = [first] if first else []
        i += 1
        while i < len(lines):
            c = MORE.match(lines[i])
            if not c or c.group(1) != tabs:
                break
            values.append(c.group(3))
            i += 1
        values.sort()
        indent = tabs + " " * (len(label) + len(pad))
        if first:
            out.append(tabs + label + pad + values.pop(0))
        else:
            # A label alone on its line ("Presets: ", "UIs:") keeps its line.
            out.append(lines[i - len(values) - 1])
        out.extend(indent + v for v in values)
    return out


if __name__ == "__main__":
    text = sys.stdin.read().split("\n")
    sys.stdout.write("\n".join(canonical(text)))
