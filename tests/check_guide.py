#!/usr/bin/env python3
"""The user's guide says only what the program says: every text it quotes
("...") is one of the program's own texts, as its sources write them, except
the few that are the system's (Windows' Device Manager, a system's reason)
and examples of what the user types. "..." in a quote stands for what the
program fills in; a program text's %1, %2 ... stand for what it fills in.
The guide is written one way: plain Latin letters, as the program writes.

    check_guide.py GUIDE SOURCE_DIR...
"""
import os
import re
import sys

# What the guide quotes that is not the program's: Windows' and the system's
# own words, and what the user types.
NOT_THE_PROGRAMS = {
    "Portovi (COM i LPT)",
    "USB-SERIAL CH340 (COM4)",
    "No such file or directory",
    "Access is denied.",
    "COM4: Access is denied.",
    "",
    # A line of the dialog's list, which the program puts together from what
    # the system lists (tst_port_choice checks the lines themselves).
    "COM4   USB-SERIAL CH340   1A86:7523",
}


def literals(folders):
    """Every string literal of the program's sources, adjacent ones joined."""
    texts = []
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                source = f.read()
            source = re.sub(r'"\s*\n\s*"', "", source)
            for text in re.findall(r'"((?:[^"\\\n]|\\.)*)"', source):
                texts.append(text.replace("\\r\\n", "\n").replace('\\"', '"').replace("&", ""))
    return texts


def pattern(literal, quote):
    """Whether the quote is an instance of the literal, or of a leading part
    of it that ends in its own words, with each %N standing for anything;
    at least a few of the literal's own letters must be in it."""
    pieces = re.split(r"%\d", literal)
    for k in range(len(pieces)):
        head = ".+".join(re.escape(p) for p in pieces[:k])
        joint = ".+" if k else ""
        last = k == len(pieces) - 1
        for j in range(len(pieces[k]), -1, -1):
            if j == 0 and not (last and pieces[k] == ""):
                continue
            if sum(len(p) for p in pieces[:k]) + j < 6:
                continue
            if re.fullmatch(head + joint + re.escape(pieces[k][:j]), quote, re.S):
                return True
    return False


def said(quote, texts):
    if "..." in quote:
        # Each part around what the program fills in is in its texts.
        parts = [p.strip(" ():;") for p in quote.split("...")]
        return all(not p or any(p in re.sub(r"%\d", "\0", t) for t in texts) for p in parts)
    return any(quote in t or pattern(t, quote) for t in texts)


def main():
    guide, *folders = sys.argv[1:]
    with open(guide, encoding="utf-8") as f:
        text = f.read()
    failures = []
    odd = sorted({c for c in text if ord(c) > 126 or (ord(c) < 32 and c not in "\n")})
    if odd:
        failures.append("the guide is not plain Latin letters: " + " ".join(map(repr, odd)))
    texts = literals(folders)
    quotes = [re.sub(r"\s*\n\s*", " ", q) for q in re.findall(r'"([^"]*)"', text)]
    checked = 0
    for quote in quotes:
        if quote in NOT_THE_PROGRAMS:
            continue
        checked += 1
        if not said(quote, texts):
            failures.append(f'the guide quotes "{quote}", which the program never says')
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"ok - every one of the guide's {checked} quotes of the program is the program's text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
