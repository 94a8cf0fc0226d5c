#!/usr/bin/env python3
"""Sets attributes of BULTA's saved state inside a saved Ardour session, as
if the user had changed them in the plug-in's window and saved the project.

plugin-state.py SESSION_DIR LV2|VST3 [NAME=VALUE ...]

The state is the processor's block (copyXmlToBinary: "VC2!", the text's
length, the XML text, a zero byte); each NAME=VALUE becomes an attribute of
its root element <BULTA ...>. Ardour keeps the block
  - for an LV2, in the plug-in's state folder (plugins/ID/stateN/state.ttl)
    as the StateString property, in JUCE's own base-64 form ("size." and
    six bits a character, least significant first, alphabet ".A-Za-z0-9+");
  - for a VST3, in the session file as the <chunk> of the plug-in's <vst3>
    element: a VST3 preset container in RFC 4648 base 64 whose "Comp" chunk
    is the component state (the block, then JUCE's own data).
Prints the root element as it is now (without NAME=VALUE, changes
nothing)."""
import base64
import re
import struct
import sys
from pathlib import Path

JUCE_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
STATE_KEY = "<https://ruvalt.audio/plugins/bulta:StateString>"
MAGIC = 0x21324356


def juce_decode(text):
    size_text, _, chars = text.partition(".")
    size = int(size_text)
    value = 0
    for i, c in enumerate(chars):
        value |= JUCE_ALPHABET.index(c) << (6 * i)
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def juce_encode(data):
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(JUCE_ALPHABET[(value >> (6 * i)) & 63] for i in range(count))


def edit_block(data, attributes):
    """The processor's block with the root's attributes set; anything after
    the block (JUCE's data in a VST3 state) is kept."""
    magic, length = struct.unpack_from("<II", data)
    if magic != MAGIC:
        raise ValueError("not a BULTA state block")
    text = data[8:8 + length].decode("utf-8")
    rest = data[8 + length + 1:]
    root = re.search(r"<BULTA\b[^>]*>", text)
    if not root:
        raise ValueError("no <BULTA> root in the state")
    tag = root.group(0)
    for name, value in attributes:
        pattern = re.compile(rf'\s{re.escape(name)}="[^"]*"')
        if pattern.search(tag):
            tag = pattern.sub(f' {name}="{value}"', tag)
        else:
            end = len(tag) - (2 if tag.endswith("/>") else 1)
            tag = tag[:end] + f' {name}="{value}"' + tag[end:]
    text = text[:root.start()] + tag + text[root.end():]
    body = text.encode("utf-8")
    return struct.pack("<II", MAGIC, len(body)) + body + b"\0" + rest, tag


def edit_lv2(session, attributes):
    files = sorted(session.glob("plugins/*/state*/state.ttl"), key=lambda p: p.stat().st_mtime)
    if not files:
        raise ValueError(f"no LV2 plug-in state under {session}/plugins")
    ttl = files[-1]
    content = ttl.read_text()
    found = re.search(re.escape(STATE_KEY) + r'\s+"([^"]*)"', content)
    if not found:
        raise ValueError(f"no state string in {ttl}")
    block, tag = edit_block(juce_decode(found.group(1)), attributes)
    ttl.write_text(content[:found.start(1)] + juce_encode(block) + content[found.end(1):])
    return tag


def edit_vst3_container(data, attributes):
    if data[:4] != b"VST3":
        raise ValueError("not a VST3 preset container")
    (list_at,) = struct.unpack_from("<q", data, 40)
    if data[list_at:list_at + 4] != b"List":
        raise ValueError("no chunk list in the VST3 state")
    (count,) = struct.unpack_from("<i", data, list_at + 4)
    chunks = []
    for i in range(count):
        cid, offset, size = struct.unpack_from("<4sqq", data, list_at + 8 + 20 * i)
        chunks.append([cid, data[offset:offset + size]])
    tag = None
    for chunk in chunks:
        if chunk[0] == b"Comp":
            chunk[1], tag = edit_block(chunk[1], attributes)
    if tag is None:
        raise ValueError("no component state in the VST3 state")
    body, entries, at = b"", b"", 48
    for cid, content in chunks:
        entries += struct.pack("<4sqq", cid, at, len(content))
        body += content
        at += len(content)
    header = data[:40] + struct.pack("<q", at)
    return header + body + b"List" + struct.pack("<i", len(chunks)) + entries, tag


def edit_vst3(session, attributes):
    files = [p for p in session.glob("*.ardour") if not p.name.endswith(".bak")]
    if len(files) != 1:
        raise ValueError(f"expected one session file in {session}")
    content = files[0].read_text()
    found = re.search(r"<vst3\b[^>]*>.*?<chunk>([^<]*)</chunk>", content, re.S)
    if not found:
        raise ValueError(f"no VST3 state in {files[0]}")
    data, tag = edit_vst3_container(base64.b64decode(found.group(1)), attributes)
    files[0].write_text(content[:found.start(1)] + base64.b64encode(data).decode("ascii") + content[found.end(1):])
    return tag


def main(argv):
    if len(argv) < 3 or argv[2] not in ("LV2", "VST3"):
        print(__doc__, file=sys.stderr)
        return 2
    attributes = [tuple(a.split("=", 1)) for a in argv[3:]]
    edit = edit_lv2 if argv[2] == "LV2" else edit_vst3
    print(edit(Path(argv[1]), attributes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
