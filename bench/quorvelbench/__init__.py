"""The benchmark behind bench/run, one module per concern:

    references  the commits the modes compare with
    goals       every goal: its name, what it compares and its limit, and the verdicts
    common      printing, stopping, build steps' logs, the paths of the repository
    build       installing what is missing, building quorvel, the references and the tools
    trees       the generated trees, cached under the work directory
    commands    the commands timed on the trees
    measure     running a command through the measuring program, medians
    listings    checking listings against the reference build and against their trees
    warm        the default mode: every command on every cached tree
    cold        the cold rounds, the page cache dropped before every command
    latency     through slowfs, a file system that answers every request after a set time
    windows     quorvelc.exe under Wine
    sums        comparing and checksums
    catalog     the catalogue against writing a listing and against plocate
    page        the HTML page in headless Chromium
    cli         the options, and which mode runs
"""
