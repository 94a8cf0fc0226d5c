#!/usr/bin/env python3
"""Reads what scripts/jalv-ui-test.sh recorded of jalv running BULTA.lv2 with
its own UI, and checks it.

The records: the UI's port writes, one a line ("write <port> <value>", from
write-log.c, preloaded into jalv); jalv's output with -d, where each event
the plug-in sends on its output port appears as "## Plugin => UI" and the
event in Turtle; presets jalv saved, with the values of its ports; and the
plug-in's own preset files, saved from its editor. A part of the first two
is checked from a line on (what came after a step of the test).

  check.py port DSP_TTL SYMBOL
      the index of the control port SYMBOL as the description has it
  check.py preset-value MANIFEST LABEL SYMBOL
      the value the factory preset LABEL gives the port SYMBOL
  check.py none WRITES FROM
      no port written from line FROM on
  check.py preset WRITES FROM OUT OUT_FROM DSP_TTL MANIFEST LABEL
      jalv loaded the factory preset LABEL
  check.py wheel WRITES FROM OUT OUT_FROM DSP_TTL SYMBOL START STEP STEPS [fast]
      the mouse wheel moved SYMBOL's knob STEPS steps of STEP up from START,
      each step after the UI's write of the one before, or with "fast" in a
      quick run
  check.py saved PRESET_TTL DSP_TTL MANIFEST LABEL SYMBOL VALUE
      the ports of a preset jalv saved: LABEL's values, SYMBOL at VALUE
  check.py user-preset FILE NAME DSP_TTL MANIFEST LABEL SYMBOL VALUE
      a preset file the editor saved: named NAME, with LABEL's values and
      SYMBOL at VALUE
  check.py user-load WRITES FROM OUT OUT_FROM DSP_TTL FILE SYMBOL START
      the editor loaded the preset FILE while SYMBOL stood at START: the UI
      wrote SYMBOL's port back to the file's value, and only the file's values
"""
import math
import re
import sys
import xml.etree.ElementTree as ElementTree

TOLERANCE = 1e-5


def fail(message):
    print(f"jalv-ui-test: {message}", file=sys.stderr)
    sys.exit(1)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def lines_from(path, start):
    return read(path).splitlines()[start:]


def control_ports(dsp_ttl):
    """The input control ports of the description: symbol -> (index, default)."""
    found = {}
    for block in re.findall(r"\[(.*?)\]", read(dsp_ttl), re.S):
        if "lv2:ControlPort" not in block or "lv2:InputPort" not in block:
            continue
        index = re.search(r"lv2:index\s+(\d+)", block)
        symbol = re.search(r'lv2:symbol\s+"([^"]+)"', block)
        default = re.search(r"lv2:default\s+([-+0-9.eE]+)", block)
        if index and symbol and default:
            found[symbol.group(1)] = (int(index.group(1)), float(default.group(1)))
    return found


def writes(path, start):
    """The UI's port writes from line `start` on: (port, value) pairs."""
    result = []
    for line in lines_from(path, start):
        fields = line.split()
        if not fields or fields[0] == "host":
            continue
        if len(fields) != 3 or fields[0] != "write":
            fail(f"the UI wrote something else than a float to a port: {line}")
        result.append((int(fields[1]), float(fields[2])))
    return result


def reports(path, start):
    """The plug-in's patch:Sets in jalv's -d output from line `start` on:
    (symbol, value) pairs, in order."""
    text = re.sub(r"\x1b\[[0-9;]*m", "", "\n".join(lines_from(path, start)))
    result = []
    parts = re.split(r"^## (.+?) \(\d+ bytes\) ##$", text, flags=re.M)
    for title, body in zip(parts[1::2], parts[2::2]):
        if title != "Plugin => UI" or "patch:Set" not in body:
            continue
        prop = re.search(r"patch:property\s+<[^>]*:([A-Za-z0-9_]+)>", body)
        value = re.search(r'patch:value\s+"([^"]+)"', body)
        if prop and value:
            result.append((prop.group(1), float(value.group(1))))
    return result


def port_values(text):
    """symbol -> value of the lv2:port entries of a preset in Turtle."""
    return {s: float(v) for s, v in re.findall(r'lv2:symbol\s+"([^"]+)"\s*;\s*pset:value\s+([-+0-9.eE]+)', text)}


def presets(manifest):
    """The factory presets of the manifest: label -> {symbol: value}."""
    labels, values = {}, {}
    for subject, body in re.findall(r"^<([^>]+)>\s*\n(.*?)\s\.\s*$", read(manifest), re.M | re.S):
        label = re.search(r'rdfs:label\s+"([^"]*)"', body)
        if "pset:Preset" in body and label:
            labels[subject] = label.group(1)
        values.setdefault(subject, {}).update(port_values(body))
    return {label: values.get(subject, {}) for subject, label in labels.items()}


def preset(manifest, label):
    values = presets(manifest).get(label)
    if values is None:
        fail(f"no factory preset {label!r} in {manifest}")
    return values


def near(a, b):
    return abs(a - b) <= TOLERANCE


def show(value):
    return f"{value:.6g}"


def listing(pairs):
    return ", ".join(f"{p} = {show(v)}" for p, v in pairs)


def check_none(writes_path, start):
    written = writes(writes_path, int(start))
    if written:
        fail(f"the UI wrote ports nobody had touched in the editor: {listing(written)}")
    print("  no port written")


def check_preset(writes_path, start, out, out_start, dsp, manifest, label):
    by_index = {i: s for s, (i, _) in control_ports(dsp).items()}
    values = preset(manifest, label)
    written = writes(writes_path, int(start))
    sets = reports(out, int(out_start))

    # The ports hold the program's values already; the UI may write them
    # again, but once at most, and never another value.
    seen = set()
    for port, value in written:
        symbol = by_index.get(port)
        if symbol is None:
            fail(f"the UI wrote port {port}, which is no parameter's control port")
        if port in seen:
            fail(f"the UI wrote {symbol}'s port ({port}) more than once after the preset: {listing(written)}")
        seen.add(port)
        if symbol not in values or not near(value, values[symbol]):
            fail(f"the UI wrote {symbol}'s port ({port}) = {show(value)}, but {label!r} sets it to "
                 f"{show(values[symbol]) if symbol in values else 'nothing'}")
    last = dict(sets)
    wrong = [f"{s} = {show(v)} (preset: {show(values[s])})" for s, v in last.items()
             if s in values and not near(v, values[s])]
    if wrong:
        fail(f"after {label!r} the plug-in reported " + ", ".join(wrong))
    print(f"  the UI wrote {len(written)} ports, each once at most, with the program's values: {listing(written)}")
    print(f"  the plug-in sent {len(sets)} patch:Sets; each parameter ended at the program's value")


def check_wheel(writes_path, start, out, out_start, dsp, symbol, origin, step, steps, mode=""):
    index = control_ports(dsp)[symbol][0]
    origin, step, steps = float(origin), float(step), int(steps)
    written = writes(writes_path, int(start))
    sets = reports(out, int(out_start))
    expected = [origin + step * (i + 1) for i in range(steps)]
    final = expected[-1]

    others = [(p, v) for p, v in written if p != index]
    if others:
        fail(f"the UI wrote other ports than {symbol}'s ({index}): {listing(others)}")
    values = [v for _, v in written]
    if not values:
        fail(f"the UI wrote nothing to {symbol}'s port ({index}) after {steps} wheel steps on its knob")
    if mode == "fast":
        # The UI writes what the plug-in reported by its idle call: fewer
        # values than steps, but in the wheel's direction, ending at the last.
        if any(b < a - TOLERANCE for a, b in zip(values, values[1:])) or not near(values[-1], final):
            fail(f"{steps} quick wheel steps on {symbol} from {show(origin)}: the UI wrote port {index} = "
                 f"{', '.join(map(show, values))}; expected values rising to {show(final)}")
    elif len(values) != steps or not all(near(v, e) for v, e in zip(values, expected)):
        fail(f"the UI wrote {symbol}'s port ({index}) = {', '.join(map(show, values))}; expected one write "
             f"per wheel step, {', '.join(map(show, expected))} (the editor starting from {show(origin)})")

    other_sets = sorted({s for s, _ in sets if s != symbol})
    if other_sets:
        fail(f"the plug-in reported other parameters than {symbol}: {', '.join(other_sets)}")
    if not sets or not near(sets[-1][1], final):
        fail(f"{symbol} did not end at the editor's {show(final)}: the plug-in reported "
             f"{', '.join(show(v) for _, v in sets)}")
    print(f"  the UI wrote port {index} ({symbol}) = {', '.join(map(show, values))}, no other port")
    print(f"  the plug-in sent {symbol} = {', '.join(show(v) for _, v in sets)}; {symbol} ended at {show(final)}")


def expected_ports(dsp, manifest, label, symbol, value):
    """What the input control ports hold after the factory preset LABEL and a
    change of SYMBOL to VALUE: symbol -> value (the description's default for
    the ports the preset leaves)."""
    values = preset(manifest, label)
    expected = {s: values.get(s, default) for s, (_, default) in control_ports(dsp).items()}
    expected[symbol] = float(value)
    return expected


def check_saved(preset_ttl, dsp, manifest, label, symbol, value):
    ports = control_ports(dsp)
    saved = port_values(read(preset_ttl))
    expected = expected_ports(dsp, manifest, label, symbol, value)
    wrong = [f"{s} (port {ports[s][0]}) = {show(saved[s]) if s in saved else 'missing'}, expected {show(v)}"
             for s, v in sorted(expected.items(), key=lambda e: ports[e[0]][0])
             if s not in saved or not near(saved[s], v)]
    if wrong:
        fail("jalv's ports in its saved preset: " + "; ".join(wrong))
    print(f"  all {len(expected)} input control ports as expected: the values of \"{label}\" (for the ports it "
          f"leaves, the description's defaults), {symbol} (port {ports[symbol][0]}) = {show(saved[symbol])}")


def user_preset(path):
    """The name and the values (id -> value) of a preset file the editor saved:
    <BULTAPRESET version="1" name="..."> with a <PARAM id=".." value=".."/>
    for each parameter of a program."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as e:
        fail(f"the preset file {path} cannot be read as XML: {e}")
    if root.tag != "BULTAPRESET" or root.get("version") != "1":
        fail(f"{path} is not a preset of version 1: <{root.tag} version={root.get('version')!r}>")
    values = {}
    for param in root:
        key, text = param.get("id"), param.get("value")
        if param.tag != "PARAM" or key is None or text is None:
            fail(f"{path}: an element other than <PARAM id value>: <{param.tag} {param.attrib}>")
        if key in values:
            fail(f"{path}: {key} is given twice")
        try:
            values[key] = float(text)
        except ValueError:
            values[key] = math.nan
        if not math.isfinite(values[key]):
            fail(f"{path}: {key} has no number for a value: {text!r}")
    return root.get("name"), values


def check_user_preset(path, name, dsp, manifest, label, symbol, value):
    ports = control_ports(dsp)
    saved_name, saved = user_preset(path)
    if saved_name != name:
        fail(f"the preset typed as {name!r} was saved with the name {saved_name!r}")
    # The parameters a program sets: those the factory preset gives values.
    program = set(preset(manifest, label))
    if set(saved) != program:
        fail(f"{path} holds the parameters {', '.join(sorted(saved))}; a program's are {', '.join(sorted(program))}")
    expected = expected_ports(dsp, manifest, label, symbol, value)
    wrong = [f"{s} = {show(saved[s])}, expected {show(expected[s])}"
             for s in sorted(saved, key=lambda s: ports[s][0]) if not near(saved[s], expected[s])]
    if wrong:
        fail(f"the values in {path}: " + "; ".join(wrong))
    print(f"  \"{saved_name}\" holds the {len(saved)} parameters of a program with the sound's values: those of "
          f"\"{label}\", {symbol} = {show(saved[symbol])}")


def check_user_load(writes_path, start, out, out_start, dsp, path, symbol, before):
    by_index = {i: s for s, (i, _) in control_ports(dsp).items()}
    index = control_ports(dsp)[symbol][0]
    name, values = user_preset(path)
    if symbol not in values:
        fail(f"{path} gives {symbol} no value")
    before = float(before)
    if near(before, values[symbol]):
        fail(f"{symbol} stands at the preset's {show(before)} already: loading {name!r} would not show")
    written = writes(writes_path, int(start))
    sets = reports(out, int(out_start))

    # The UI writes the ports the preset changes, each once, with the
    # preset's value; ports it leaves as they are it may write again.
    seen = set()
    for port, value in written:
        s = by_index.get(port)
        if s is None or s not in values:
            fail(f"loading {name!r}, the UI wrote port {port} ({s or 'no parameter'}), which the preset does not set: "
                 f"{listing(written)}")
        if port in seen:
            fail(f"loading {name!r}, the UI wrote {s}'s port ({port}) more than once: {listing(written)}")
        seen.add(port)
        if not near(value, values[s]):
            fail(f"loading {name!r}, the UI wrote {s}'s port ({port}) = {show(value)}; the preset has {show(values[s])}")
    if index not in seen:
        fail(f"loading {name!r}, the UI did not write {symbol}'s port ({index}) back to {show(values[symbol])} "
             f"from {show(before)}" + (f" (it wrote {listing(written)})" if written else " (it wrote no port)"))
    last = dict(sets)
    wrong = [f"{s} = {show(v)} (preset: {show(values[s])})" for s, v in last.items()
             if s in values and not near(v, values[s])]
    if wrong:
        fail(f"after loading {name!r} the plug-in reported " + ", ".join(wrong))
    if symbol not in last:
        fail(f"after loading {name!r} the plug-in reported no change of {symbol}")
    print(f"  the UI wrote {listing(written)}: {symbol} (port {index}) back from {show(before)} to the preset's "
          f"{show(values[symbol])}")
    print(f"  the plug-in sent {len(sets)} patch:Sets; each parameter ended at the preset's value")


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    command, args = sys.argv[1], sys.argv[2:]
    if command == "port":
        found = control_ports(args[0]).get(args[1])
        if found is None:
            fail(f"no control port {args[1]!r} in {args[0]}")
        print(found[0])
    elif command == "preset-value":
        values = preset(args[0], args[1])
        if args[2] not in values:
            fail(f"{args[1]!r} gives {args[2]} no value")
        print(repr(values[args[2]]))
    elif command == "none":
        check_none(*args)
    elif command == "preset":
        check_preset(*args)
    elif command == "wheel":
        check_wheel(*args)
    elif command == "saved":
        check_saved(*args)
    elif command == "user-preset":
        check_user_preset(*args)
    elif command == "user-load":
        check_user_load(*args)
    else:
        fail(f"unknown command {command}")


if __name__ == "__main__":
    main()
