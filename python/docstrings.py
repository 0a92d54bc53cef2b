"""Copies the .sip files, adding to each class and member that has none the %Docstring of its //! comment in the C++
headers, so that help() in Python reads what the C++ reference reads.

Usage: docstrings.py SIP_SOURCE_DIR SIP_OUTPUT_DIR HEADER...
A comment block above a declaration documents it; in a member group (//!@{ ... //!@}) the first member's comment
documents every member of the group. Names are matched by class and name, so a binding that differs from the C++
declaration keeps its own hand-written %Docstring.
"""

import os
import re
import sys

CLASS_RE = re.compile(r"^\s*(?:class|struct)\s+(\w+)\b[^;]*$")
NAME_RE = re.compile(r"(~?\w+)\s*\(")
VARIABLE_RE = re.compile(r"(\w+)\s*(?:=|\{|;|\[)")


def _declared_name(declaration):
    """The name a declaration declares: the identifier before its first '(' or, for a variable, before its value."""
    if declaration.startswith(("#", "}", "friend ", "using ", "Q_", "public", "protected", "private", "signals")):
        return None
    match = NAME_RE.search(declaration)
    if match and not declaration.startswith(("static constexpr", "static inline const")):
        return match.group(1)
    match = VARIABLE_RE.search(declaration)
    return match.group(1) if match else None


def header_docs(paths):
    """{(class or None, name): text} and {class: text} from the //! comments of the headers."""
    docs = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        classes = []  # (name, brace depth of its body)
        depth = 0
        pending = []
        group_doc = None
        in_group = False
        for line in lines:
            stripped = line.strip()
            if stripped.startswith("//!@{"):
                in_group, group_doc = True, None
                continue
            if stripped.startswith("//!@}"):
                in_group, group_doc = False, None
                continue
            if stripped.startswith("//!") and not stripped.startswith("//!<"):
                pending.append(stripped[3:].strip())
                continue
            owner = classes[-1][0] if classes else None
            if stripped and not stripped.startswith("//"):
                text = " ".join(pending)
                class_match = CLASS_RE.match(line)
                if class_match and text:
                    docs[("class", class_match.group(1))] = text
                elif not class_match:
                    name = _declared_name(stripped)
                    if in_group and text and group_doc is None:
                        group_doc = text
                    doc = text or (group_doc if in_group else "")
                    trailing = re.search(r"//!<\s*(.*)$", line)
                    if trailing:
                        doc = doc or trailing.group(1)
                    if name and doc:
                        docs.setdefault((owner, name), doc)
                if class_match:
                    classes.append((class_match.group(1), depth + 1))
                pending = []
            depth += line.count("{") - line.count("}")
            while classes and depth < classes[-1][1] and "}" in line:
                classes.pop()
    return docs


def _docstring(text, prepend_signature=True):
    # The reference's cross-links and C++ names read as their Python counterparts.
    text = re.sub(r"\s*See @ref \w+\.", "", text).replace("std::runtime_error", "RuntimeError")
    text = re.sub(r"\bnull\b", "None", text)
    head = '%Docstring(signature="prepended")' if prepend_signature else "%Docstring"
    return [head, text, "%End"]


def annotate(sip_text, docs):
    """The .sip text with a %Docstring after each class line and declaration documented in docs."""
    lines = sip_text.splitlines()
    out = []
    classes = []
    i = 0
    while i < len(lines):
        line = lines[i]
        out.append(line)
        stripped = line.strip()
        class_match = CLASS_RE.match(line) if not stripped.startswith("%") else None
        if class_match:
            name = class_match.group(1)
            classes.append(name)
            # The class's docstring goes after its opening brace.
            while "{" not in lines[i]:
                i += 1
                out.append(lines[i])
            nxt = lines[i + 1].strip() if i + 1 < len(lines) else ""
            if ("class", name) in docs and not nxt.startswith("%Docstring"):
                out.extend(_docstring(docs[("class", name)], prepend_signature=False))
            i += 1
            continue
        if re.match(r"%(\w*Code|Docstring)\b", stripped):
            # A block of code or text: copied as it is, to its %End.
            while lines[i].strip() != "%End" and i + 1 < len(lines):
                i += 1
                out.append(lines[i])
        elif stripped == "};" and not line.startswith(" ") and classes:
            classes.pop()
        elif stripped and not stripped.startswith(("%", "//", "#")) and (line.startswith("    ") or not classes):
            # A declaration: collect it to its ';'.
            declaration = stripped
            while not lines[i].rstrip().endswith(";") and i + 1 < len(lines) and "(" in declaration:
                i += 1
                out.append(lines[i])
                declaration += " " + lines[i].strip()
            name = _declared_name(declaration)
            owner = classes[-1] if classes else None
            nxt = lines[i + 1].strip() if i + 1 < len(lines) else ""
            # Functions and signals only: sip keeps no docstring for a variable.
            if (name and "(" in declaration and not name.startswith("~") and (owner, name) in docs
                    and declaration.endswith(";")
                    and not nxt.startswith("%Docstring")):
                out.extend(_docstring(docs[(owner, name)]))
        i += 1
    return "\n".join(out) + "\n"


def main(argv):
    source, output, headers = argv[1], argv[2], argv[3:]
    docs = header_docs(headers)
    for root, _dirs, files in os.walk(source):
        for name in files:
            if not name.endswith(".sip"):
                continue
            path = os.path.join(root, name)
            target = os.path.join(output, os.path.relpath(path, source))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(path, encoding="utf-8") as f:
                text = annotate(f.read(), docs)
            with open(target + ".tmp", "w", encoding="utf-8") as f:
                f.write(text)
            os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
