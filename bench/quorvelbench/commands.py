"""The commands timed on the trees: quorvel in its modes, its peers and the floor."""

# name, argv template (QUORVEL, FLOOR, DIR, OUT are filled in), what kind of floor it matches;
# the listing options beyond the plain listing run on the bushy and the wide tree only (EXTRA)
COMMANDS = [
    ("quorvel --tree --size --date", ["QUORVEL", "--tree", "--size", "--date"], "stat"),
    ("quorvel --tree", ["QUORVEL", "--tree"], "names"),
    ("quorvel --list --size --date", ["QUORVEL", "--list", "--size", "--date"], "stat"),
    ("quorvel --list", ["QUORVEL", "--list"], "names"),
    ("find -printf '%s %TD %p\\n'", ["find", "DIR", "-printf", "%s %TD %p\\n"], "stat"),
    ("find", ["find", "DIR"], "names"),
    ("tree -a -U -s -D", ["tree", "-a", "-U", "-s", "-D", "DIR"], "stat"),
    ("ls -RUa", ["ls", "-RUa", "DIR"], "names"),
    ("floor names", ["FLOOR", "DIR"], None),
    ("floor names+output", ["FLOOR", "--output", "DIR"], None),
    ("floor stat", ["FLOOR", "--stat", "DIR"], None),
    ("floor stat+output", ["FLOOR", "--stat", "--output", "DIR"], None),
    ("quorvel --format=json", ["QUORVEL", "--format=json"], "stat"),
    ("quorvel -tsd --totals", ["QUORVEL", "--tree", "--size", "--date", "--totals"], "stat"),
    ("quorvel -tsd --sort=name", ["QUORVEL", "--tree", "--size", "--date", "--sort=name"], "stat"),
    ("quorvel --format=html --totals --sort=size -r",
     ["QUORVEL", "--format=html", "--totals", "--sort=size", "-r"], "stat"),
    ("quorvel -lsd --totals --sort=date -L 4 -I *e*",
     ["QUORVEL", "--list", "--size", "--date", "--totals", "--sort=date", "-L", "4", "-I", "*e*"],
     "stat"),
]
TEMPLATES = {name: template for name, template, _ in COMMANDS}
EXTRA = COMMANDS[-5:]
EXTRA_NAMES = [name for name, _, _ in EXTRA]
EXTRA_TREES = ["bushy", "wide"]
JSON, TOTALS, SORTED, HTML = EXTRA_NAMES[:4]
FLOOR_FOR = {"stat": "floor stat+output", "names": "floor names+output"}
QUORVEL_MODES = [name for name, argv, _ in COMMANDS
                 if argv[0] == "QUORVEL" and name not in EXTRA_NAMES]
PEERS = ["find -printf '%s %TD %p\\n'", "find", "tree -a -U -s -D", "ls -RUa"]
T_SD, T, L_SD, L = QUORVEL_MODES
FIND_PRINTF = PEERS[0]


def commands_for(kind):
    return [c for c in COMMANDS if c[0] not in EXTRA_NAMES or kind in EXTRA_TREES]


def probe_template(threads):
    return ["PROBE", "--threads", str(threads), "DIR"]
