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
    declaration = re.sub(r"\bHandle\(\w+\)", "Handle", declaration)
    if declaration.startswith(("#", "}", "friend ", "using ", "Q_", "public", "protected", "private", "signals")):
        return None
    match = NAME_RE.search(declaration)
    if match and not declaration.startswith(("static constexpr", "static inline const")):
        return match.group(1)
    match = VARIABLE_RE.search(declaration)
    return match.group(1) if match else None


def header_docs(paths):
    """{(class or None, name): text}, {("class", class): text} and {("bases", class): [base, ...]} from the //!
    comments and class declarations of the headers."""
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
                if class_match and ":" in line:
                    docs[("bases", class_match.group(1))] = re.findall(
                        r"(?:public|protected|private)\s+(?:\w+::)*(\w+)", line.split(":", 1)[1])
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


def _python_text(text):
    """A header comment as a Python reader reads it: the reference's cross-links go, C++ names become Python's."""
    text = re.sub(r"\s*See @ref \w+\.", "", text).replace("std::runtime_error", "RuntimeError")
    text = text.replace("std::monostate", "None")
    # "none" where it is a value: "or none", "none: ...", "...; none when ..."; not the pronoun ("the product has
    # none", "when the call gives none", "none known does nothing")
    pronoun = r"(?<!\bhas )(?<!\bhave )(?<!\bgives )"
    text = re.sub(pronoun + r"\bnone\b(?=[.,;:)]|$)|(?<=\bor )none\b|^none\b|(?<=; )none\b(?! known\b)", "None",
                  text)
    text = re.sub(r"\bfalse\b", "False", text)
    return re.sub(r"\btrue\b", "True", text)


def _docstring(text, prepend_signature=True):
    head = '%Docstring(signature="prepended")' if prepend_signature else "%Docstring"
    return [head, _python_text(text), "%End"]


def _lookup(docs, owner, name):
    """The comment of owner's member name, or of the member it overrides in a base class."""
    seen = set()
    todo = [owner]
    while todo:
        cls = todo.pop(0)
        if (cls, name) in docs:
            return docs[(cls, name)]
        if cls is not None and cls not in seen:
            seen.add(cls)
            todo += docs.get(("bases", cls), [])
    return None


def _py_name(line, default):
    match = re.search(r"/[^/]*\bPyName=(\w+)", line)
    return match.group(1) if match else default


def _skip_block(lines, i):
    """The index of the %End of the block that opens at lines[i]."""
    while lines[i].strip() != "%End" and i + 1 < len(lines):
        i += 1
    return i


def _class_fields(lines, i, indent):
    """The attributes a class declares, from its line i to its closing '};' at indent."""
    fields = []
    i += 1
    while i < len(lines) and not (lines[i].startswith(indent + "};") and lines[i].strip() == "};"):
        stripped = lines[i].strip()
        if re.match(r"%\w*(Code|Docstring)\b", stripped):
            i = _skip_block(lines, i)
        elif (lines[i].startswith(indent + "    ") and not lines[i].startswith(indent + "     ")
              and stripped and not stripped.startswith(("%", "//", "#", "}")) and "(" not in stripped
              and not stripped.startswith(("public", "protected", "private", "signals", "enum", "class", "struct"))):
            match = re.match(r"(?:const\s+)?[\w:<>, ]+?[\s*&]+(\w+)\s*(?:\{|;|/)", stripped)
            if match:
                fields.append(match.group(1))
        i += 1
    return fields


def _fields_text(fields, docs, owner, written):
    """'name, name: text' for the documented attributes, consecutive ones with one text together."""
    groups = []
    for field in fields:
        text = _lookup(docs, owner, field) or written.get(field)
        if not text:
            continue
        if groups and groups[-1][1] == text:
            groups[-1][0].append(field)
        else:
            groups.append(([field], text))
    return "\n".join(f"{', '.join(names)}: {text}" for names, text in groups)


# ---- Signals: listed in their class's docstring, which help() shows for the class and for an instance ------------
# (PyQt 6.4 gives an unbound signal no docstring of its own; a bound one carries its member's %Docstring.)

_PYTHON_TYPES = {
    "QString": "str", "QStringList": "List[str]", "double": "float", "float": "float", "int": "int", "bool": "bool",
    "morvela::Vec3": "Tuple[float, float, float]", "morvela::UV": "Tuple[float, float]",
    "morvela::Rgb": "Tuple[float, float, float]",
}


def _python_type(cpp):
    """The Python type a signal argument of C++ type cpp arrives as."""
    cpp = re.sub(r"\bconst\b|[&*\s]", "", cpp)
    container = re.fullmatch(r"(QList|std::optional)<(.+)>", cpp)
    if container:
        inner = _python_type(container.group(2))
        return f"List[{inner}]" if container.group(1) == "QList" else f"Optional[{inner}]"
    return _PYTHON_TYPES.get(cpp, cpp.rsplit("::", 1)[-1])


def _split_arguments(text):
    """The arguments of a parameter list, split at the commas outside template brackets."""
    arguments, depth, current = [], 0, ""
    for char in text:
        depth += {"<": 1, ">": -1}.get(char, 0)
        if char == "," and depth == 0:
            arguments.append(current.strip())
            current = ""
        else:
            current += char
    return arguments + ([current.strip()] if current.strip() else [])


def _signal_signature(name, parameters):
    """'name(argument: type, ...)' of a signal declared with the C++ parameter list."""
    arguments = []
    for argument in _split_arguments(parameters):
        argument = re.sub(r"/[^/]*/|=.*$", "", argument).strip()  # annotations, a default value
        match = re.fullmatch(r"(.*?[\s&*])(\w+)", argument)
        arguments.append(f"{match.group(2)}: {_python_type(match.group(1))}" if match else argument)
    return f"{name}({', '.join(arguments)})"


def sip_classes(sip_text):
    """{C++ class name: (base class names, [(signal name, C++ parameter list), ...])} of the classes that the .sip
    text declares."""
    classes = {}
    lines = sip_text.splitlines()
    stack = []  # (class name, indent)
    in_signals = False
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        class_match = CLASS_RE.match(line) if not stripped.startswith("%") else None
        if re.match(r"%(\w*Code|Docstring)\b", stripped):
            i = _skip_block(lines, i)
        elif class_match:
            head = re.sub(r"/[^/]*/", "", line)
            bases = head.split(":", 1)[1].split(",") if re.search(r"\w\s*:\s*\w", head) else []
            classes[class_match.group(1)] = ([base.strip().split("::")[-1] for base in bases if base.strip()], [])
            stack.append((class_match.group(1), line[:len(line) - len(line.lstrip())]))
            in_signals = False
        elif stack and stripped == "};" and line.startswith(stack[-1][1] + "}"):
            stack.pop()
            in_signals = False
        elif stack and re.fullmatch(r"(public|protected|private)(\s+slots)?:|signals:", stripped):
            in_signals = stripped == "signals:"
        elif stack and in_signals and stripped.startswith("void "):
            declaration = stripped
            while not declaration.endswith(";") and i + 1 < len(lines):
                i += 1
                declaration += " " + lines[i].strip()
            match = re.match(r"void\s+(\w+)\s*\((.*)\)[^()]*;$", declaration)
            if match:
                classes[stack[-1][0]][1].append((match.group(1), match.group(2)))
        i += 1
    return classes


def _signals_text(name, classes, docs):
    """The 'Signals' part of a class's docstring: every signal of the class and of its bases that the bindings
    declare, with its arguments and its header comment."""
    entries, seen, todo = [], set(), [name]
    while todo:
        owner = todo.pop(0)
        bases, signals = classes.get(owner, ([], []))
        for signal, parameters in signals:
            if signal not in seen:
                seen.add(signal)
                text = _lookup(docs, owner, signal)
                signature = _signal_signature(signal, parameters)
                entries.append(f"{signature}: {_python_text(text)}" if text else signature)
        todo += bases
    if not entries:
        return ""
    return "Signals (connect them on an instance: obj.signal.connect(slot)):\n" + "\n".join(entries)


def _c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def _post_init_docs(entries):
    """A %PostInitialisationCode block giving enums and exceptions, which take no %Docstring, their text."""
    rows = ",\n".join(f"        {{{_c_string(path)}, {text[1:] if text.startswith('=') else _c_string(_python_text(text))}}}"
                       for path, text in entries)
    return f"""
%PostInitialisationCode
    // The docstrings of the enums and exceptions above (written by docstrings.py from the //! comments).
    {{
    static const char *const docs[][2] = {{
{rows}
    }};
    for (const auto &entry : docs) {{
        const char *path = entry[0];
        const char *dot = strchr(path, '.');
        PyObject *object = PyDict_GetItemString(sipModuleDict, dot ? std::string(path, dot).c_str() : path);
        Py_XINCREF(object);
        if (object && dot) {{
            PyObject *inner = PyObject_GetAttrString(object, dot + 1);
            Py_DECREF(object);
            object = inner;
        }}
        // sip leaves a function of a hidden namespace without the docstring it generated: give it that one.
        PyObject *doc = object && !PyCFunction_Check(object) ? PyUnicode_FromString(entry[1]) : 0;
        if (object && PyCFunction_Check(object))
            reinterpret_cast<PyCFunctionObject *>(object)->m_ml->ml_doc = entry[1];
        if (doc)
            PyObject_SetAttrString(object, "__doc__", doc);
        Py_XDECREF(doc);
        Py_XDECREF(object);
        PyErr_Clear();
    }}
    }}
%End
"""


def annotate(sip_text, docs, classes=None):
    """The .sip text with a %Docstring after each class line and declaration that has a comment: its header's //!
    comment, else a //! comment above it in the .sip file (for what exists only in the bindings); a %Docstring
    written in the .sip file stays as it is. A class's docstring begins with its constructors' signatures and
    texts and lists its attributes and its signals (classes: what sip_classes() found in every .sip file, for the
    signals of base classes); enums and exceptions get theirs when the module loads."""
    known = dict(classes or {}, **sip_classes(sip_text))
    lines = sip_text.splitlines()
    out = []
    classes = []  # (C++ name, Python name, indent)
    post_init = []
    pending = []  # the //! comment lines above the next declaration
    i = 0
    while i < len(lines):
        line = lines[i]
        out.append(line)
        stripped = line.strip()
        if stripped.startswith("//!"):
            pending.append(stripped[3:].strip())
            i += 1
            continue
        written = " ".join(pending)
        if stripped:
            pending = []
        class_match = CLASS_RE.match(line) if not stripped.startswith("%") else None
        enum_match = re.match(r"\s*enum\s+(?:class\s+)?(\w+)", line)
        if class_match:
            name = class_match.group(1)
            indent = line[:len(line) - len(line.lstrip())]
            classes.append((name, _py_name(line, name), indent))
            # The class's docstring goes after its opening brace.
            while "{" not in lines[i]:
                i += 1
                out.append(lines[i])
            nxt = lines[i + 1].strip() if i + 1 < len(lines) else ""
            text = docs.get(("class", name)) or written
            # Attributes take no docstring of their own: the class's lists them. A //! comment above an
            # attribute in the .sip file documents it there.
            field_docs = {}
            j, comment = i + 1, []
            while j < len(lines) and not (lines[j].startswith(indent + "};")):
                if lines[j].strip().startswith("//!"):
                    comment.append(lines[j].strip()[3:].strip())
                elif lines[j].strip():
                    if comment:
                        field = re.match(r"(?:const\s+)?[\w:<>, ]+?[\s*&]+(\w+)\s*(?:\{|;|/)", lines[j].strip())
                        if field:
                            field_docs[field.group(1)] = " ".join(comment)
                    comment = []
                j += 1
            fields = _fields_text(_class_fields(lines, i, indent), docs, name, field_docs)
            signals = _signals_text(name, known, docs)
            text = "\n\n".join(part for part in (text, fields, signals) if part)
            if text and not nxt.startswith("%Docstring"):
                # Prepended: sip puts the constructors' signatures and their own texts first.
                out.extend(_docstring(text))
            i += 1
            continue
        if enum_match:
            name = enum_match.group(1)
            owner = classes[-1][0] if classes else None
            text = _lookup(docs, owner, name) or written
            if text:
                path = _py_name(line, name)
                post_init.append((f"{classes[-1][1]}.{path}" if classes else path, text))
        elif stripped.startswith("%Exception"):
            if written:
                post_init.append((_py_name(line, stripped.split()[1]), written))
            i = _skip_to_brace_end(lines, i, out)
        elif re.match(r"%(\w*Code|Docstring)\b", stripped):
            # A block of code or text: copied as it is, to its %End.
            while lines[i].strip() != "%End" and i + 1 < len(lines):
                i += 1
                out.append(lines[i])
        elif stripped == "};" and classes and line.startswith(classes[-1][2] + "}"):
            classes.pop()
        elif stripped and not stripped.startswith(("%", "//", "#")) and (line.startswith("    ") or not classes):
            # A declaration: collect it to its ';'.
            declaration = stripped
            while not lines[i].rstrip().endswith(";") and i + 1 < len(lines) and "(" in declaration:
                i += 1
                out.append(lines[i])
                declaration += " " + lines[i].strip()
            name = _declared_name(declaration)
            owner = classes[-1][0] if classes else None
            nxt = lines[i + 1].strip() if i + 1 < len(lines) else ""
            # Functions and signals only: sip keeps no docstring for a variable.
            text = (_lookup(docs, owner, name) if name else None) or written
            signal = dict(known.get(owner, ([], []))[1]).get(name) if owner else None
            if (name and "(" in declaration and not name.startswith("~") and text
                    and declaration.endswith(";") and not nxt.startswith("%Docstring")):
                # A signal's signature as the class's docstring lists it: the arguments a slot receives.
                out.extend(_docstring(text) if signal is None else
                           ["%Docstring", _signal_signature(name, signal), _python_text(text), "%End"])
                if not classes:
                    post_init.append((name, "=doc_" + name))
            elif (classes and name == owner and "(" in declaration and declaration.endswith(";")
                    and not nxt.startswith("%Docstring")):
                # A constructor without a comment: sip writes the constructors' signatures into the class's
                # docstring only when one of them has a docstring, so each gets one (a copy says so).
                copy = re.search(rf"\(\s*const\s+(?:\w+::)*{re.escape(owner)}\s*&\s*\w*\s*\)", declaration)
                out.extend(['%Docstring(signature="prepended")'] + (["A copy."] if copy else []) + ["%End"])
        i += 1
    text = "\n".join(out) + "\n"
    return text + _post_init_docs(post_init) if post_init else text


def _skip_to_brace_end(lines, i, out):
    """Copies an %Exception block to its closing '};' and returns that line's index."""
    while not lines[i].strip().startswith("};") and i + 1 < len(lines):
        i += 1
        out.append(lines[i])
    return i


def main(argv):
    source, output, headers = argv[1], argv[2], argv[3:]
    docs = header_docs(headers)
    texts = {}
    for root, _dirs, files in os.walk(source):
        for name in files:
            if name.endswith(".sip"):
                with open(os.path.join(root, name), encoding="utf-8") as f:
                    texts[os.path.join(root, name)] = f.read()
    # Every file's classes: a class lists the signals of a base declared in another file.
    classes = {}
    for text in texts.values():
        classes.update(sip_classes(text))
    for path, text in texts.items():
        target = os.path.join(output, os.path.relpath(path, source))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target + ".tmp", "w", encoding="utf-8") as f:
            f.write(annotate(text, docs, classes))
        os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
