#!/usr/bin/env python3
"""Lists every body of an if, else, for, while or do that is not a block.

    find-braceless-bodies.py FILE...

One line a body, "FILE:LINE: braceless 'if' body", and exit status 1 when
there is any; 0 and nothing printed when every body has its braces.

The house rule is clang-tidy's readability-braces-around-statements, but
clang-tidy parses every translation unit whole and takes minutes on this
tree; this reads the tokens alone, in a second. It cannot miss a body:
after the keyword (and the parenthesised condition, `if constexpr` too)
the next token is a '{', or the body has no braces. Comments, string and
character literals (raw ones too), digit separators and preprocessor
lines are skipped, so nothing in them is taken for code. The one
'while' that takes no body, the end of `do { ... } while (...)`, is known
by the brace it follows.
"""

import re
import sys

# Longest match first: a raw string before an identifier (its prefix is
# one), a number before punctuation (".5"), comments before '/'.
_TOKEN = re.compile(
    r"""
    (?P<space>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delimiter>[^()\\\s"]{0,16})\()
  | (?P<string>(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<number>\.?\d(?:[eEpP][+-]|'(?=[0-9A-Za-z_])|[\w.])*)
  | (?P<word>[A-Za-z_]\w*)
  | (?P<other>.)
    """,
    re.VERBOSE | re.DOTALL,
)

# A preprocessor line from its '#', with its continuations.
_DIRECTIVE = re.compile(r"#(?:[^\n\\]|\\.)*", re.DOTALL)


class Token:
    def __init__(self, text, line):
        self.text = text
        self.line = line


def tokens(source):
    """The code tokens of `source`, each with its line."""
    found = []
    line = 1
    at = 0
    while at < len(source):
        if source[at] == "#" and not source[source.rfind("\n", 0, at) + 1 : at].strip():
            directive = _DIRECTIVE.match(source, at).group(0)
            line += directive.count("\n")
            at += len(directive)
            continue
        match = _TOKEN.match(source, at)
        kind = match.lastgroup
        text = match.group(0)
        if match.group("raw") is not None:
            end = source.find(")" + match.group("delimiter") + '"', match.end())
            if end < 0:
                raise ValueError(f"line {line}: a raw string that does not end")
            text = source[at : end + len(match.group("delimiter")) + 2]
            kind = "string"
        if kind not in ("space", "comment"):
            found.append(Token(text, line))
        line += text.count("\n")
        at += len(text)
    return found


def matching_parenthesis(code, opening):
    """The index of the ')' that closes code[opening], a '('."""
    depth = 0
    for index in range(opening, len(code)):
        if code[index].text == "(":
            depth += 1
        elif code[index].text == ")":
            depth -= 1
            if depth == 0:
                return index
    raise ValueError(f"line {code[opening].line}: a '(' that is never closed")


def braceless_bodies(source):
    """(line, keyword) of each body without braces in `source`."""
    code = tokens(source)
    faults = []
    # For each open '{', whether it is a do's body: its '}' is followed by
    # the do's while, which has no body.
    braces = []
    closed_do = False
    for index, token in enumerate(code):
        word = token.text
        after_do = closed_do
        closed_do = False
        if word == "{":
            braces.append(index > 0 and code[index - 1].text == "do")
            continue
        if word == "}":
            closed_do = bool(braces) and braces.pop()
            continue
        if word not in ("if", "for", "while", "else", "do"):
            continue
        if word == "while" and after_do:
            continue
        body = index + 1
        if word in ("if", "for", "while"):
            if word == "if" and body < len(code) and code[body].text == "constexpr":
                body += 1
            if body >= len(code) or code[body].text != "(":
                raise ValueError(f"line {token.line}: '{word}' without its condition")
            body = matching_parenthesis(code, body) + 1
        if body >= len(code):
            faults.append((token.line, word))
        elif code[body].text != "{" and not (word == "else" and code[body].text == "if"):
            faults.append((token.line, word))
    return faults


def main(paths):
    status = 0
    for path in paths:
        with open(path, encoding="utf-8") as file:
            source = file.read()
        try:
            faults = braceless_bodies(source)
        except ValueError as error:
            print(f"{path}: cannot be read as C++: {error}")
            status = 1
            continue
        for line, keyword in faults:
            print(f"{path}:{line}: braceless '{keyword}' body")
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
