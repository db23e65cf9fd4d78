#!/usr/bin/env python3
"""Prints deb-src entries (deb822) that mirror this machine's Debian binary
entries: the same URIs, suites, components and keyring, whether they are
written in /etc/apt/sources.list.d/*.sources or as one-line `deb` entries."""
import glob
import re


def deb822_entries(text):
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        for line in block.splitlines():
            if line.startswith("#") or ":" not in line or line[:1].isspace():
                continue
            key, value = line.split(":", 1)
            fields[key.strip().lower()] = value.strip()
        if "deb" in fields.get("types", "").split() and fields.get("enabled", "yes") != "no":
            yield fields


def one_line_entries(text):
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        options = {}
        words = words[1:]
        if words and words[0].startswith("["):
            option_words = []
            while words:
                word = words.pop(0)
                option_words.append(word.strip("[]"))
                if word.endswith("]"):
                    break
            for option in option_words:
                if "=" in option:
                    key, value = option.split("=", 1)
                    options[key.lower()] = value
        if len(words) < 3:
            continue
        fields = {"uris": words[0], "suites": words[1], "components": " ".join(words[2:])}
        if "signed-by" in options:
            fields["signed-by"] = options["signed-by"]
        yield fields


def is_debian(fields):
    # Only Debian's own archives carry the sources we build from.
    return any(re.search(r"/debian(-security)?/?$", uri) for uri in fields.get("uris", "").split())


def main():
    entries = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path, encoding="utf-8") as f:
            entries.extend(deb822_entries(f.read()))
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            with open(path, encoding="utf-8") as f:
                entries.extend(one_line_entries(f.read()))
        except FileNotFoundError:
            pass
    blocks = []
    for fields in entries:
        if not is_debian(fields):
            continue
        lines = ["Types: deb-src", "URIs: " + fields["uris"], "Suites: " + fields["suites"],
                 "Components: " + fields.get("components", "main")]
        if fields.get("signed-by"):
            lines.append("Signed-By: " + fields["signed-by"])
        block = "\n".join(lines)
        if block not in blocks:
            blocks.append(block)
    print("\n\n".join(blocks))


if __name__ == "__main__":
    main()
