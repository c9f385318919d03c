#!/usr/bin/env python3
"""Compiles the configuration schema table into constant C++ data.

Usage: schema_tree_gen.py <schema_tree.txt> <output .inc>

The table has five sections, each a list of "- header: body" lines; indentation (two spaces a
level) puts a line under the line it describes.

Mappings and Shared groups: a body lists a mapping's keys in offer order, separated by ", ":
  `k`                   a plain scalar without values
  `k` = VALUES          a scalar with values: "a" | "b", bool ("true" | "false"), or a value
                        list by name (*name*, or the bare word resolvers)
  `k` [ ]               a list of plain scalars; `k` [ = VALUES ] or `k` [ (kind) ] gives the item
  `k` (kind)            a scalar of a kind: policy, outbound, proxyProvider, ruleProvider,
                        subRule, rule, rulePayload
  `k` (*group*)         the shared group's mapping; `k` (list of *group*) a list of it
  `k` (map, below)      a mapping given on a line below: "`k`: ..." or "`k` (type "x"): ..."
  `k` (list of maps, below)  a list whose item mapping is given below as "`k` items: ..."
  the *run*             the keys of a key run, at that place
  no fixed keys; any other key X   free keys, each holding X (any form above after the key)
  no further keys       a variant without keys
A header "when `type` is "x"" gives the keys that a mapping takes for that type; a header
"any other key" the mapping of the free keys of the line above.

Key runs: "- *run*: keys". Value lists: "- *name*: "a" | "b"".
Schemas: one root per editor schema, in the enumeration's order of names:
  the root mapping | root `k` ... (a path of keys, "items" steps into a list) |
  root `k` items without `a`, `b` (a copy of the mapping without those keys) | plain |
  keys as in a mapping body, where `k` = root `p` takes the node at that path.

A fault in the table stops the build with its line number.
"""
import os
import re
import sys

SCALAR_KINDS = ["plain", "rule", "rulePayload", "policy", "outbound", "proxyProvider",
                "ruleProvider", "subRule"]
KINDS = {"scalar": 0, "map": 1, "list": 2}
SCHEMAS = ["config", "dns", "ntp", "sniffer", "proxyGroup", "rules", "shareLinks", "provider"]

LINE = re.compile(r"^( *)- (.*)$")
HEADER = re.compile(
    r'^(?:(?P<root>Root mapping)|(?P<any>any other key)|when `type` is "(?P<when>[^"]+)"'
    r'|`(?P<key>[^`]+)`(?P<items> items)?(?: \(type "(?P<type>[^"]+)"\))?'
    r'|\*(?P<name>[^*]+)\*|(?P<schema>[A-Za-z]+)): (?P<body>.*)$')


class Fault(Exception):
    pass


class Node:
    def __init__(self, kind, scalar="plain", values=None, item=None):
        self.kind = kind
        self.scalar = scalar
        self.values = values or []
        self.item = item
        self.fields = {}
        self.variants = {}
        self.pending = {}   # (key, type) -> node described on a line below
        self.defined = kind != "map"


def split_entries(body):
    out, depth, quote, cur = [], 0, False, ""
    i = 0
    while i < len(body):
        c = body[i]
        if c == '"':
            quote = not quote
        elif not quote and c in "[(":
            depth += 1
        elif not quote and c in "])":
            depth -= 1
        if not quote and depth == 0 and body.startswith(", ", i):
            out.append(cur)
            cur = ""
            i += 2
            continue
        cur += c
        i += 1
    if quote or depth:
        raise Fault("unbalanced brackets or quotes")
    if cur:
        out.append(cur)
    return out


class Table:
    def __init__(self, text):
        self.lines = []
        self.runs = {}
        self.lists = {"bool": ["true", "false"]}
        self.groups = {}
        section = None
        for no, raw in enumerate(text.split("\n"), 1):
            if not raw.strip() or raw.startswith("#"):
                continue
            if raw.endswith(":") and not raw.startswith(" ") and not raw.startswith("-"):
                section = raw[:-1]
                continue
            m = LINE.match(raw)
            if not m or len(m.group(1)) % 2:
                raise Fault(f"line {no}: not a list line")
            self.lines.append((no, section, len(m.group(1)) // 2, m.group(2)))

    def values(self, given):
        given = given.strip()
        if given == "resolvers" or given == "bool":
            return list(self.lists[given])
        m = re.fullmatch(r"\*([^*]+)\*", given)
        if m:
            if m.group(1) not in self.lists:
                raise Fault(f"unknown value list {given}")
            return list(self.lists[m.group(1)])
        vals = []
        for piece in given.split(" | "):
            m = re.fullmatch(r'"([^"]*)"', piece.strip())
            if not m:
                raise Fault(f"bad value {piece!r}")
            vals.append(m.group(1))
        return vals

    def group(self, name):
        if name not in self.groups:
            self.groups[name] = Node("map")
        return self.groups[name]

    def value_node(self, rest, owner, key, vtype):
        rest = rest.strip()
        if rest == "":
            return Node("scalar")
        if rest.startswith("= "):
            return Node("scalar", values=self.values(rest[2:]))
        m = re.fullmatch(r"\[ (.*?) ?\]", rest) or re.fullmatch(r"\[ \]", rest)
        if m:
            inner = m.group(1) if m.groups() else ""
            return Node("list", item=self.value_node(inner, owner, key, vtype))
        m = re.fullmatch(r"\((.*)\)", rest)
        if m:
            inner = m.group(1)
            if inner in SCALAR_KINDS:
                return Node("scalar", scalar=inner)
            if inner == "map, below":
                node = Node("map")
                owner.pending[(key, vtype)] = node
                return node
            if inner == "list of maps, below":
                node = Node("list", item=Node("map"))
                owner.pending[(key, vtype)] = node
                return node
            g = re.fullmatch(r"(list of )?\*([^*]+)\*", inner)
            if g:
                node = self.group(g.group(2))
                return Node("list", item=node) if g.group(1) else node
        raise Fault(f"unknown form {rest!r}")

    def entries(self, body, owner, vtype):
        fields = {}
        if body == "no further keys":
            return fields
        for entry in split_entries(body):
            m = re.fullmatch(r"the \*([^*]+)\*", entry)
            if m:
                if m.group(1) not in self.runs:
                    raise Fault(f"unknown key run {entry!r}")
                fields.update(self.entries(self.runs[m.group(1)], owner, vtype))
                continue
            m = re.fullmatch(r"`([^`]+)`(.*)", entry)
            if not m:
                raise Fault(f"bad entry {entry!r}")
            fields[m.group(1)] = self.value_node(m.group(2), owner, m.group(1), vtype)
        return fields

    def define(self, node, body):
        if node.defined:
            raise Fault("mapping described twice")
        node.defined = True
        m = re.fullmatch(r"no fixed keys; any other key(.*)", body)
        if m:
            node.item = self.value_node(m.group(1), node, "any other key", None)
        else:
            node.fields = self.entries(body, node, None)

    def build(self):
        for no, section, _, text in self.lines:
            m = HEADER.match(text)
            if section == "Key runs" and m and m.group("name"):
                self.runs[m.group("name")] = m.group("body")
            elif section == "Value lists" and m and m.group("name"):
                self.lists[m.group("name")] = None
                try:
                    self.lists[m.group("name")] = self.values(m.group("body"))
                except Fault as f:
                    raise Fault(f"line {no}: {f}")
        root = Node("map")
        stack = []  # (level, node)
        roots = {}
        for no, section, level, text in self.lines:
            try:
                m = HEADER.match(text)
                if not m:
                    raise Fault("unknown header")
                if section in ("Key runs", "Value lists"):
                    continue
                if section == "Schemas":
                    roots[m.group("schema")] = self.schema(m.group("body"), root)
                    continue
                if section not in ("Mappings", "Shared groups"):
                    raise Fault(f"line outside a section: {section}")
                while stack and stack[-1][0] >= level:
                    stack.pop()
                parent = stack[-1][1] if stack else None
                body = m.group("body")
                if m.group("root"):
                    node = root
                    self.define(node, body)
                elif m.group("name"):
                    node = self.group(m.group("name"))
                    self.define(node, body)
                elif parent is None:
                    raise Fault("no mapping above")
                elif m.group("when"):
                    t = m.group("when")
                    if t in parent.variants:
                        raise Fault(f"variant {t} twice")
                    parent.variants[t] = self.entries(body, parent, t)
                    node = parent
                else:
                    key = "any other key" if m.group("any") else m.group("key")
                    node = parent.pending.pop((key, m.group("type")), None)
                    if node is None:
                        raise Fault(f"{key!r} is not marked (map, below) above")
                    if m.group("items"):
                        if node.kind != "list":
                            raise Fault(f"{key!r} is no list of maps")
                        node = node.item
                    elif node.kind != "map":
                        raise Fault(f"{key!r} is a list: describe its items")
                    self.define(node, body)
                stack.append((level, node))
            except Fault as f:
                raise Fault(f"line {no}: {f}")
        for name, g in self.groups.items():
            if not g.defined:
                raise Fault(f"shared group *{name}* is not described")
        self.check_pending(root, set())
        for name in SCHEMAS:
            if name not in roots:
                raise Fault(f"no root for the schema {name}")
        return [roots[name] for name in SCHEMAS]

    def check_pending(self, node, seen):
        if id(node) in seen:
            return
        seen.add(id(node))
        if node.pending:
            raise Fault(f"not described below: {sorted(k for k, _ in node.pending)}")
        if not node.defined:
            raise Fault("a mapping is not described")
        for child in list(node.fields.values()) + [n for v in node.variants.values() for n in v.values()]:
            self.check_pending(child, seen)
        if node.item:
            self.check_pending(node.item, seen)

    def path(self, text, root):
        node = root
        for step in re.findall(r"`([^`]+)`|(items)", text):
            if step[1]:
                node = node.item
            else:
                node = node.fields.get(step[0])
            if node is None:
                raise Fault(f"no node at {text!r}")
        return node

    def schema(self, body, root):
        if body == "the root mapping":
            return root
        if body == "plain":
            return Node("scalar")
        m = re.fullmatch(r"root ((?:`[^`]+`(?: items)? ?)+?)(?: without (.*))?", body)
        if m:
            node = self.path(m.group(1), root)
            if not m.group(2):
                return node
            drop = re.findall(r"`([^`]+)`", m.group(2))
            copy = Node("map", item=node.item)
            copy.defined = True
            copy.fields = {k: v for k, v in node.fields.items() if k not in drop}
            copy.variants = node.variants
            return copy
        node = Node("map")
        node.defined = True
        for entry in split_entries(body):
            r = re.fullmatch(r"`([^`]+)` = root (.*)", entry)
            if r:
                node.fields[r.group(1)] = self.path(r.group(2), root)
            else:
                node.fields.update(self.entries(entry, node, None))
        return node


class Emitter:
    def __init__(self):
        self.texts, self.text_index = [], {}
        self.nodes, self.fields, self.variants, self.values = [], [], [], []
        self.memo, self.by_shape, self.active = {}, {}, set()

    def text(self, s):
        if s not in self.text_index:
            self.text_index[s] = len(self.texts)
            self.texts.append(s)
        return self.text_index[s]

    def fields_of(self, fields):
        return tuple((self.text(k), self.node(v)) for k, v in fields.items())

    def node(self, n):
        if id(n) in self.memo:
            return self.memo[id(n)]
        if id(n) in self.active:
            raise Fault("the schema refers to itself")
        self.active.add(id(n))
        shape = (KINDS[n.kind], SCALAR_KINDS.index(n.scalar),
                 self.node(n.item) if n.item else -1,
                 self.fields_of(n.fields),
                 tuple((self.text(t), self.fields_of(f)) for t, f in n.variants.items()),
                 tuple(self.text(v) for v in n.values))
        self.active.discard(id(n))
        if shape not in self.by_shape:
            self.by_shape[shape] = len(self.nodes)
            self.nodes.append(shape)
        self.memo[id(n)] = self.by_shape[shape]
        return self.memo[id(n)]

    def emit(self, roots):
        root_ids = [self.node(r) for r in roots]
        out = ["// Generated by schema_tree_gen.py from schema_tree.txt; edit the table, not this file.",
               "namespace ks::schema_tree {", ""]
        def cstr(s):
            return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
        out.append("inline constexpr const char* kTexts[] = {")
        out += [f"    {cstr(t)}," for t in self.texts]
        out.append("};")
        node_rows, field_rows, variant_rows, value_rows = [], [], [], []
        for kind, scalar, item, fields, variants, values in self.nodes:
            f0 = len(field_rows)
            field_rows += [f"{{{k}, {v}}}" for k, v in fields]
            v0 = len(variant_rows)
            for t, vf in variants:
                vf0 = len(field_rows)
                field_rows += [f"{{{k}, {v}}}" for k, v in vf]
                variant_rows.append(f"{{{t}, {vf0}, {len(vf)}}}")
            x0 = len(value_rows)
            value_rows += [str(v) for v in values]
            node_rows.append(f"{{{kind}, {scalar}, {item}, {f0}, {len(fields)}, {v0}, {len(variants)}, "
                             f"{x0}, {len(values)}}}")
        def table(name, typ, rows):
            out.append(f"inline constexpr {typ} {name}[] = {{")
            out.extend(f"    {r}," for r in rows or ["{}"])
            out.append("};")
        table("kNodes", "NodeData", node_rows)
        table("kFields", "FieldData", field_rows)
        table("kVariants", "VariantData", variant_rows)
        table("kValues", "int", value_rows)
        table("kRoots", "int", [str(r) for r in root_ids])
        out += ["", "}  // namespace ks::schema_tree", ""]
        return "\n".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    try:
        with open(src, encoding="utf-8") as f:
            roots = Table(f.read()).build()
        text = Emitter().emit(roots)
    except Fault as f:
        sys.exit(f"{src}: {f}")
    os.makedirs(os.path.dirname(os.path.abspath(dst)), exist_ok=True)
    with open(dst, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
