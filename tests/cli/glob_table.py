"""One table of hostile globs, the same answers expected wherever a glob is read: the
catalogue's --find through its index and through a scan of every name (catalog_test.py), and the
page's search (page_test.py). Case is ignored in both, so the names hold capitals too.

Names hold no character that a Windows file name cannot (the catalogue's test runs under Wine).
"""

NAMES = ["1abcdef.txt", "Qabcdef.txt", "xabcdef.txt", "]abcdef.txt", "[abcdef.txt",
         "-abcdef.txt", "\u00e9abcdef.txt", "\u03c9abcdef.txt", "abcdef[", "abcdef[a-",
         "abcdef].txt"]
ONE_BEFORE = ["1abcdef.txt", "Qabcdef.txt", "xabcdef.txt", "]abcdef.txt", "[abcdef.txt",
              "-abcdef.txt", "\u00e9abcdef.txt", "\u03c9abcdef.txt"]

# The glob; the same glob with no run of three literal characters left, which the catalogue
# answers by a scan rather than through its index; the names both find.
CASES = [
    ("[[:digit:]]abcdef*", "[[:digit:]][a]bc[d]ef*", ["1abcdef.txt"]),
    ("[0-9]abcdef*", "[0-9][a]bc[d]ef*", ["1abcdef.txt"]),
    ("[]]abcdef*", "[]][a]bc[d]ef*", ["]abcdef.txt"]),
    ("[!x]abcdef.txt", "[!x][a]bc[d]ef.[t]xt",
     [n for n in ONE_BEFORE if n != "xabcdef.txt"]),
    ("[^xQ1]abcdef.txt", "[^xQ1][a]bc[d]ef.[t]xt",
     [n for n in ONE_BEFORE if n not in ("xabcdef.txt", "Qabcdef.txt", "1abcdef.txt")]),
    ("\\[abcdef*", "\\[[a]bc[d]ef*", ["[abcdef.txt"]),
    ("[[]abcdef*", "[[][a]bc[d]ef*", ["[abcdef.txt"]),
    ("[a-]abcdef*", "[a-][a]bc[d]ef*", ["-abcdef.txt"]),
    ("*abcdef[", "*[a]bc[d]e[f][", ["abcdef["]),
    ("abcdef[a-", "[a]bc[d]ef[[]a-", ["abcdef[a-"]),
    ("abcdef\\]*", "[a]bc[d]ef[]]*", ["abcdef].txt"]),
    ("[\u00e9\u03c9]abcdef*", "[\u00e9\u03c9][a]bc[d]ef*",
     ["\u00e9abcdef.txt", "\u03c9abcdef.txt"]),
    ("[\u00c9]ABCDEF.TXT", "[\u00c9][A]BC[D]EF.[T]XT", ["\u00e9abcdef.txt"]),
    ("?abcdef.txt", "?[a]bc[d]ef.[t]xt", ONE_BEFORE),
    ("*abcdef*", "*[a]bc[d]ef*", NAMES),
    ("[z-a]abcdef*", "[z-a][a]bc[d]ef*", []),
    ("abcdef[[:graph:]]*", "[a]bc[d]ef[[:graph:]]*", ["abcdef[", "abcdef[a-", "abcdef].txt"]),
    ("*[[:print:]]a-", "*[[:print:]][a]-", ["abcdef[a-"]),
    # A class the program does not know holds no character; it reaches to the first ":]".
    ("[![:foo:]]abcdef.txt", "[![:foo:]][a]bc[d]ef.[t]xt", ONE_BEFORE),
    ("[[:a:b:]x]abcdef*", "[[:a:b:]x][a]bc[d]ef*", ["xabcdef.txt"]),
]
