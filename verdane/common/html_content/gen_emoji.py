#!/usr/bin/env python3
# Writes the emoji shortcode table (name -> UTF-8 text), sorted by name, from node-emoji's data.
import json
import sys


def c_string(text: str) -> str:
    out = []
    for b in text.encode("utf-8"):
        if 0x20 <= b < 0x7F and chr(b) not in '"\\?':
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main() -> None:
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        table = json.load(f)
    rows = sorted((name, value) for name, value in table.items() if name and value)
    with open(target + ".tmp", "w", encoding="utf-8") as f:
        f.write("// Generated from node-emoji's emoji.json by gen_emoji.py; do not edit.\n")
        for name, value in rows:
            f.write("{%s, %s},\n" % (c_string(name), c_string(value)))
    import os
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
