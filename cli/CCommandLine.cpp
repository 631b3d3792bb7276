/*
 * Turns the program's arguments into the fields of one CCommandLine. Parse walks argv, keeping
 * operands in order and sending each option to ParseLong or ParseShort; these find it in s_options
 * and hand it with its value to Apply, which sets fields and reads values through ApplySize,
 * ApplyDate, ApplyChoice and ApplyDepth. Only after every argument has been read does
 * CheckOperands judge how options and operands combine, through CheckShow, CheckCatalog,
 * CheckComparison and CheckOutput, since some rules depend on options given later. Every refusal
 * goes through Fail, which stores the message in m_strError and returns false, so each caller can
 * simply return its result.
 */
#include "CCommandLine.h"

// The entry with a null long name ends the table: FindLong and FindShort stop at it, so its id is
// never used. A short name of 0 never matches, because a character taken from an argument is never
// the terminating zero.
const CCommandLine::Option CCommandLine::s_options[] = {
    {"tree", 't', nullptr, kTree},
    {"list", 'l', nullptr, kList},
    {"size", 's', nullptr, kSize},
    {"date", 'd', nullptr, kDate},
    {"totals", 0, nullptr, kTotals},
    {"max-depth", 'L', "N", kMaxDepth},
    {"exclude", 'I', "GLOB", kExclude},
    {"sort", 0, "ORDER", kSort},
    {"reverse", 'r', nullptr, kReverse},
    {"format", 0, "FORMAT", kFormat},
    {"checksum", 0, nullptr, kChecksum},
    {"compare", 0, "OLD", kCompare},
    {"output", 'o', "FILE", kOutput},
    {"replace", 0, nullptr, kReplace},
    {"append", 0, nullptr, kAppend},
    {"lf", 0, nullptr, kLf},
    {"help", 'h', nullptr, kHelpId},
    {"version", 'V', nullptr, kVersionId},
    {"add", 0, nullptr, kAddId},
    {"find", 0, "PATTERN", kFindId},
    {"volumes", 0, nullptr, kVolumesId},
    {"forget", 0, "VOLUME", kForgetId},
    {"only-on", 0, "VOLUME", kOnlyOnId},
    {"rename", 0, "VOLUME", kRenameId},
    {"catalog", 0, "FILE", kCatalogId},
    {"name", 0, "NAME", kNameId},
    {"note", 0, "TEXT", kNoteId},
    {"min-size", 0, "N", kMinSize},
    {"max-size", 0, "N", kMaxSize},
    {"newer", 0, "DATE", kNewer},
    {"older", 0, "DATE", kOlder},
    {"on", 0, "VOLUME", kOn},
    {"type", 0, "TYPE", kType},
    {"match-accents", 0, nullptr, kMatchAccents},
    {"show", 0, nullptr, kShowId},
    {nullptr, 0, nullptr, kHelpId},
};

bool CCommandLine::Parse(int argc, const char* const* argv) {
    // Set by "--"; from then on every argument, even one starting with "-", is an operand.
    bool optionsEnded = false;
    // Help and version end the reading at once: whatever follows them does not matter.
    for (int index = 1; index < argc && m_action == kListing; index++) {
        std::string_view arg = argv[index];
        // "-" alone is a name, as is every argument that does not start with "-".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            // Each operand overwrites m_strDirectory, so it holds the last one, while m_operands
            // keeps them all in order; for "a b", m_strDirectory is "b" and m_nOperands is 2,
            // which a plain listing refuses later.
            m_strDirectory = CString(arg);
            m_operands.push_back(m_strDirectory);
            m_nOperands++;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg[1] == '-') {
            // Both parsers take index by reference, because an option may consume the next
            // argument as its value, and the loop must then skip it.
            if (!ParseLong(arg.substr(2), argc, argv, index))
                return false;
        } else if (!ParseShort(arg.substr(1), argc, argv, index)) {
            return false;
        }
    }
    // After help or version the operands are not checked at all, so "--help x y" still succeeds.
    return m_action != kListing || CheckOperands();
}

bool CCommandLine::ParseLong(std::string_view body, int argc, const char* const* argv, int& index) {
    // Without "=", equals is npos and substr takes the whole body as the name.
    size_t equals = body.find('=');
    std::string_view name = body.substr(0, equals);
    const Option* option = FindLong(name);
    // FindLong has already stored the message.
    if (!option)
        return false;
    const CString shown = CString("'--") + CString(option->longName) + "'";
    if (!option->valueName) {
        // "--help=" is refused as well, even with nothing after the "=".
        if (equals != std::string_view::npos)
            return Fail("option " + shown + " takes no value");
        return Apply(*option, {});
    }
    // "--output=" gives an empty value; what happens to it is decided later by the checks.
    if (equals != std::string_view::npos)
        return Apply(*option, body.substr(equals + 1));
    // The next argument is taken as the value even when it starts with "-": "--output -t" names a
    // file "-t".
    if (index + 1 >= argc)
        return Fail("option " + shown + " needs a value (" + CString(option->valueName) + ")");
    return Apply(*option, argv[++index]);
}

bool CCommandLine::ParseShort(std::string_view cluster, int argc, const char* const* argv,
                              int& index) {
    for (size_t i = 0; i < cluster.size(); i++) {
        const Option* option = FindShort(cluster[i]);
        if (!option)
            return Fail(CString("unknown option '-") + cluster[i] + "'");
        if (!option->valueName) {
            if (!Apply(*option, {}))
                return false;
            // Once -h or -V has been applied, the rest of the bundle is ignored, like the rest of
            // argv in Parse: for "-hz", 'z' is never reported as unknown.
            if (m_action != kListing)
                return true;
            continue;
        }
        // The value is the rest of the bundle, or else the next argument.
        if (i + 1 < cluster.size())
            return Apply(*option, cluster.substr(i + 1));
        if (index + 1 >= argc)
            return Fail(CString("option '-") + cluster[i] + "' needs a value (" +
                        CString(option->valueName) + ")");
        return Apply(*option, argv[++index]);
    }
    return true;
}

// An exact name, or else a beginning that fits exactly one option.
const CCommandLine::Option* CCommandLine::FindLong(std::string_view name) {
    const Option* found = nullptr;
    int matches = 0;
    // Walks the table up to its null-named end.
    for (const Option* option = s_options; option->longName; option++) {
        std::string_view longName = option->longName;
        // An exact name wins over prefixes: "--on" is --on even though "only-on" also starts with
        // "on".
        if (longName == name)
            return option;
        // An empty name ("--=x") would be a prefix of every option, so it matches none and is
        // reported as unknown.
        if (!name.empty() && longName.substr(0, name.size()) == name) {
            found = option;
            matches++;
        }
    }
    // "--ver" fits only "version"; "--s" fits "size", "sort" and "show" and is ambiguous, as are
    // "--n", "--o" and "--c".
    if (matches == 1)
        return found;
    const CString shown = "'--" + CString(name) + "'";
    Fail(matches == 0 ? "unknown option " + shown : "option " + shown + " is ambiguous");
    return nullptr;
}

const CCommandLine::Option* CCommandLine::FindShort(char name) {
    for (const Option* option = s_options; option->longName; option++) {
        if (option->shortName == name)
            return option;
    }
    // The caller reports the unknown letter.
    return nullptr;
}

bool CCommandLine::Apply(const Option& option, std::string_view value) {
    // Filled by ApplyChoice with the index of the word chosen.
    int chosen = 0;
    switch (option.id) {
        case kTree:
            m_options.view = ReportView::kTree;
            break;
        case kList:
            m_options.view = ReportView::kList;
            break;
        case kSize:
            m_options.sizes = true;
            break;
        case kDate:
            m_options.dates = true;
            break;
        case kTotals:
            m_options.totals = true;
            break;
        case kMaxDepth:
            // -L, -I and --checksum mark m_bWalkOptions, so the checks can refuse them where no
            // directory is walked.
            m_bWalkOptions = true;
            return ApplyDepth(option, value);
        case kExclude:
            m_bWalkOptions = true;
            // Each -I adds one more pattern; none replaces another.
            m_options.excludes.push_back(CString(value));
            break;
        case kChecksum:
            m_bWalkOptions = true;
            m_options.checksums = true;
            break;
        case kCompare:
            m_bCompare = true;
            m_strOldListing = CString(value);
            break;
        case kSort:
            // The index of the word in this list becomes the ReportSort value through the cast:
            // "size" gives 2.
            if (!ApplyChoice(option, value, {"none", "name", "size", "date"}, chosen))
                return false;
            m_options.sort = static_cast<ReportSort>(chosen);
            break;
        case kReverse:
            m_options.reverse = true;
            break;
        case kFormat:
            if (!ApplyChoice(option, value, {"text", "json", "html", "csv"}, chosen))
                return false;
            m_options.format = static_cast<ReportFormat>(chosen);
            break;
        case kOutput:
            m_bHasOutput = true;
            m_strOutputFile = CString(value);
            break;
        case kReplace:
            m_bReplace = true;
            break;
        case kAppend:
            m_bAppend = true;
            break;
        case kLf:
            m_bLf = true;
            break;
        case kHelpId:
            m_action = kHelp;
            break;
        case kVersionId:
            m_action = kVersion;
            break;
        // Every catalogue command goes through ApplyCatalogCommand, which keeps them from being
        // combined.
        case kAddId:
            return ApplyCatalogCommand(kAdd, value);
        case kFindId:
            return ApplyCatalogCommand(kFind, value);
        case kVolumesId:
            return ApplyCatalogCommand(kVolumes, value);
        case kForgetId:
            return ApplyCatalogCommand(kForget, value);
        case kOnlyOnId:
            return ApplyCatalogCommand(kOnlyOn, value);
        case kRenameId:
            return ApplyCatalogCommand(kRename, value);
        case kShowId:
            return ApplyCatalogCommand(kShow, value);
        case kCatalogId:
            m_bHasCatalog = true;
            m_strCatalog = CString(value);
            break;
        case kNameId:
        case kNoteId:
            // Only the first of --name and --note is remembered, as the user wrote it, for the
            // messages of the checks that refuse it.
            if (m_strAddOption.IsEmpty())
                m_strAddOption = CString("--") + option.longName;
            if (option.id == kNameId) {
                m_bHasName = true;
                m_strName = CString(value);
            } else {
                m_bHasNote = true;
                m_strNote = CString(value);
            }
            break;
        case kMinSize:
        case kMaxSize:
        case kNewer:
        case kOlder:
        case kOn:
        case kType:
        case kMatchAccents:
            // As with --name, the first filter given is kept for messages; a filter is any of
            // --min-size, --max-size, --newer, --older, --on, --type and --match-accents.
            if (m_strFilter.IsEmpty())
                m_strFilter = CString("--") + option.longName;
            switch (option.id) {
                case kMinSize:
                    m_query.hasMinSize = true;
                    // The has-flag is set before the value is read; if the value is refused, Parse
                    // fails anyway.
                    return ApplySize(option, value, m_query.minSize);
                case kMaxSize:
                    m_query.hasMaxSize = true;
                    return ApplySize(option, value, m_query.maxSize);
                case kNewer:
                    m_query.hasNewer = true;
                    return ApplyDate(option, value, m_query.newer);
                case kOlder:
                    m_query.hasOlder = true;
                    return ApplyDate(option, value, m_query.older);
                case kOn:
                    // The volume of --on goes into the query, not into m_strVolume, which belongs
                    // to --forget, --only-on and --rename.
                    m_query.volume = CString(value);
                    break;
                case kMatchAccents:
                    m_query.matchAccents = true;
                    break;
                // Only --type reaches here, the outer cases leaving no other id; "--type d" gives
                // "dir" and thus kDirectoriesOnly.
                default:
                    if (!ApplyChoice(option, value, {"file", "dir"}, chosen))
                        return false;
                    m_query.type =
                        chosen == 0 ? CCatalogQuery::kFilesOnly : CCatalogQuery::kDirectoriesOnly;
                    break;
            }
            break;
    }
    return true;
}

bool CCommandLine::ApplyCatalogCommand(CatalogCommand command, std::string_view value) {
    // Repeating the same command is allowed, and the later value wins: "--find a --find b"
    // searches for "b"; "--add --find x" is refused.
    if (m_catalogCommand != kNoCatalog && m_catalogCommand != command)
        return Fail(
            "--add, --find, --volumes, --forget, --only-on, --rename and --show exclude each "
            "other");
    m_catalogCommand = command;
    // --add, --volumes and --show take no value here; their operands are read by the checks.
    if (command == kFind)
        m_query.pattern = CString(value);
    else if (command == kForget || command == kOnlyOn || command == kRename)
        m_strVolume = CString(value);
    return true;
}

// A number of bytes, with K, M or G for units of 1024, 1024² and 1024³.
bool CCommandLine::ApplySize(const Option& option, std::string_view value, uint64_t& size) {
    uint64_t unit = 1;
    std::string_view digits = value;
    if (!digits.empty()) {
        // Only the last character can be a unit: "10KB" ends in 'B', keeps unit 1, and fails as a
        // number.
        switch (digits.back()) {
            case 'K':
            case 'k':
                unit = 1ull << 10;
                break;
            case 'M':
            case 'm':
                unit = 1ull << 20;
                break;
            case 'G':
            case 'g':
                unit = 1ull << 30;
                break;
        }
        // "K" alone leaves no digits and is refused below.
        if (unit != 1)
            digits.remove_suffix(1);
    }
    // Fifteen digits at most, so that neither the number nor its units overflow.
    bool valid = !digits.empty() && digits.size() <= 15;
    size = 0;
    for (size_t i = 0; valid && i < digits.size(); i++) {
        valid = digits[i] >= '0' && digits[i] <= '9';
        // A non-digit ends the loop through valid, so its value added here is never used.
        size = size * 10 + static_cast<uint64_t>(digits[i] - '0');
    }
    // The division keeps the product within 64 bits: "3G" gives 3 × 2³⁰ = 3221225472, while
    // fifteen nines with G exceed UINT64_MAX / 2³⁰ and are refused.
    if (!valid || size > UINT64_MAX / unit)
        return Fail(CString("option '--") + option.longName +
                    "' takes a size in bytes, with K, M or G after it if wanted, not '" +
                    CString(value) + "'");
    size *= unit;
    return true;
}

// YYYY-MM-DD: the local midnight that begins that day.
bool CCommandLine::ApplyDate(const Option& option, std::string_view value, CTime& time) {
    int parts[3] = {0, 0, 0};
    const size_t widths[3] = {4, 2, 2};
    // Length 10 with dashes at 4 and 7 fixes the layout; the loop then reads the digits at offsets
    // 0–3, 5–6 and 8–9, pos stepping over each dash.
    bool valid = value.size() == 10 && value[4] == '-' && value[7] == '-';
    for (size_t part = 0, pos = 0; valid && part < 3; pos += widths[part] + 1, part++) {
        for (size_t i = 0; valid && i < widths[part]; i++) {
            const char c = value[pos + i];
            valid = c >= '0' && c <= '9';
            parts[part] = parts[part] * 10 + (c - '0');
        }
    }
    // February is given 29 days here; the leap rule below refuses the 29th in other years.
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month 1–12, day within the month, and February 29 only in a year divisible by 4 and not by
    // 100, or by 400: 2000 passes, 1900 fails.
    valid = valid && parts[1] >= 1 && parts[1] <= 12 && parts[2] >= 1 &&
            parts[2] <= kDays[parts[1] - 1] &&
            (parts[1] != 2 || parts[2] < 29 ||
             (parts[0] % 4 == 0 && (parts[0] % 100 != 0 || parts[0] % 400 == 0)));
    // A date that passes these checks may still be refused by FromLocalDate, with the same
    // message.
    if (!valid || !CTime::FromLocalDate(parts[0], parts[1], parts[2], time))
        return Fail(CString("option '--") + option.longName +
                    "' takes a date as YYYY-MM-DD, not '" + CString(value) + "'");
    return true;
}

// One of the words, or an unambiguous beginning of one, as with the options' names.
bool CCommandLine::ApplyChoice(const Option& option, std::string_view value,
                               const std::vector<const char*>& choices, int& chosen) {
    int matches = 0;
    for (size_t i = 0; i < choices.size(); i++) {
        const std::string_view choice = choices[i];
        // An exact word is taken at once, even if it also begins another word.
        if (choice == value) {
            chosen = static_cast<int>(i);
            return true;
        }
        // "--sort s" fits only "size", "--format j" only "json"; an empty value fits none and is
        // refused.
        if (!value.empty() && choice.substr(0, value.size()) == value) {
            chosen = static_cast<int>(i);
            matches++;
        }
    }
    // With several matches chosen holds the last of them, but the refusal below makes Parse fail.
    if (matches == 1)
        return true;
    CString words;
    for (size_t i = 0; i < choices.size(); i++) {
        // Joins the words as "none, name, size or date" for the message.
        words += i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ";
        words += choices[i];
    }
    return Fail(CString("option '--") + option.longName + "' takes " + words + ", not '" +
                CString(value) + "'");
}

bool CCommandLine::ApplyDepth(const Option& option, std::string_view value) {
    int depth = 0;
    // Nine digits at most, so that the number cannot overflow.
    bool valid = !value.empty() && value.size() <= 9;
    for (size_t i = 0; valid && i < value.size(); i++) {
        valid = value[i] >= '0' && value[i] <= '9';
        depth = depth * 10 + (value[i] - '0');
    }
    // Nine digits stay below 10⁹, within an int; "0" is refused, the least depth being 1.
    if (!valid || depth < 1)
        return Fail(CString("option '--") + option.longName +
                    "' takes a number of levels, at least 1, not '" + CString(value) + "'");
    m_options.maxDepth = depth;
    return true;
}

bool CCommandLine::CheckOperands() {
    // --show is checked first, then the other catalogue commands, then a comparison with a volume,
    // each with rules of its own.
    if (m_catalogCommand == kShow)
        return CheckShow();
    if (m_catalogCommand != kNoCatalog)
        return CheckCatalog();
    // "@VOLUME" names a volume of the catalogue as the old side; "./@NAME" a listing so named.
    if (m_bCompare && m_strOldListing.View().substr(0, 1) == "@")
        return CheckComparison();
    // Left with a plain listing or a comparison of listings, any catalogue-only option is refused,
    // naming --catalog first, then --name or --note, then the first filter.
    if (m_bHasCatalog || !m_strAddOption.IsEmpty() || !m_strFilter.IsEmpty())
        return Fail((m_bHasCatalog              ? CString("--catalog")
                     : m_strAddOption.IsEmpty() ? m_strFilter
                                                : m_strAddOption) +
                    " goes with the catalogue's commands (--add, --find, --volumes, --forget, "
                    "--only-on, --rename, --show, --compare @VOLUME)");
    // As tree, ls and find do, the current directory is listed when none is named.
    if (m_nOperands == 0)
        m_strDirectory = ".";
    if (m_bCompare)
        return CheckComparison();
    if (m_nOperands > 1)
        return Fail("only one DIRECTORY can be listed");
    // An empty name would become the separator alone: the whole file system.
    if (m_strDirectory.IsEmpty())
        return Fail("DIRECTORY is empty");
    return CheckOutput();
}

bool CCommandLine::CheckOutput() {
    // Both flags alone are refused before the need for --output is checked.
    if (m_bReplace && m_bAppend)
        return Fail("--replace and --append exclude each other");
    if ((m_bReplace || m_bAppend) && !m_bHasOutput)
        return Fail("--replace and --append need --output FILE");
    // A second JSON document, HTML page or CSV header after the first would spoil both.
    if (m_bAppend && m_options.format != ReportFormat::kText)
        return Fail("--append works only with the text format");
    return true;
}

// The walk of a comparison takes its options from OLD, and the differences go to standard output.
bool CCommandLine::CheckComparison() {
    // At most one operand: the directory or the second listing.
    if (m_nOperands > 1)
        return Fail("--compare takes one DIRECTORY or listing to compare OLD with");
    // After "@" comes the volume's name: "@backup" sets m_strVolume to "backup".
    if (m_strOldListing.View().substr(0, 1) == "@") {
        // The catalogue does not record the options of the add: the walk takes -L and -I as
        // given, and the checksums when the volume holds them.
        m_catalogCommand = kCompareVolume;
        m_strVolume = m_strOldListing.Mid(1);
        if (m_strVolume.IsEmpty())
            return Fail("VOLUME is empty");
        // Without an operand the directory stays empty, meaning the volume's root; an operand
        // given as "" is refused.
        if (m_nOperands == 1 && m_strDirectory.IsEmpty())
            return Fail("DIRECTORY is empty");
        if (!m_strAddOption.IsEmpty() || !m_strFilter.IsEmpty())
            return Fail((m_strAddOption.IsEmpty() ? m_strFilter : m_strAddOption) +
                        " does not go with --compare");
        if (m_options.checksums)
            return Fail(
                "--compare @VOLUME compares the checksums the volume holds, if any; --checksum "
                "does not go with it");
    } else if (m_strDirectory.IsEmpty() || m_strOldListing.IsEmpty()) {
        return Fail(m_strOldListing.IsEmpty() ? "OLD is empty" : "DIRECTORY is empty");
    } else if (m_bWalkOptions) {
        return Fail(
            "--compare walks with the options recorded in OLD; -L, -I and --checksum "
            "do not go with it");
    }
    if (m_bHasOutput || m_bReplace || m_bAppend)
        return Fail(
            "--compare writes to standard output; -o, --replace and --append do not go "
            "with it");
    if (m_options.format == ReportFormat::kHtml)
        return Fail("--compare writes text, JSON or CSV, not HTML");
    return true;
}

// A volume shown is a listing: it takes a listing's options and output. Without VOLUME, every
// volume goes into one listing, each a folder of its own.
bool CCommandLine::CheckShow() {
    if (m_bCompare)
        return Fail("--compare does not go with the catalogue's commands");
    if (!m_strAddOption.IsEmpty() || !m_strFilter.IsEmpty())
        return Fail((m_strAddOption.IsEmpty() ? m_strFilter : m_strAddOption) +
                    " does not go with --show");
    if (m_nOperands > 2)
        return Fail("--show takes a VOLUME and a PATH inside it, not '" + m_operands[2] + "'");
    m_strVolume = m_nOperands > 0 ? m_operands[0] : CString();
    m_strFolder = m_nOperands > 1 ? m_operands[1] : CString();
    if (m_nOperands > 0 && m_strVolume.IsEmpty())
        return Fail("VOLUME is empty");
    return CheckOutput();
}

// Each command takes its own options; those of a listing's output do not go with them.
bool CCommandLine::CheckCatalog() {
    const bool adding = m_catalogCommand == kAdd;
    const bool finding = m_catalogCommand == kFind;
    if (m_bCompare)
        return Fail("--compare does not go with the catalogue's commands");
    if (m_bHasOutput || m_bAppend)
        return Fail(
            "the catalogue's commands write to standard output; -o and --append do not go "
            "with them");
    // --replace has two meanings: the output file's for a listing, an existing volume's name for
    // --add.
    if (m_bReplace && (!adding || !m_bHasName))
        return Fail(
            "--replace goes with --add and --name NAME: it replaces another volume of that name");
    if (!adding && !m_strAddOption.IsEmpty())
        return Fail(m_strAddOption + " goes with --add");
    if (!finding && !m_strFilter.IsEmpty())
        return Fail(m_strFilter + " goes with --find");
    if (!adding && m_bWalkOptions)
        return Fail("-L, -I and --checksum go with --add");
    if (m_options.format == ReportFormat::kHtml)
        return Fail("the catalogue's commands write text, JSON or CSV, not HTML");
    // --add takes any number of operands, one volume each, but --name only with a single one.
    if (adding) {
        if (m_nOperands == 0)
            return Fail("--add needs a DIRECTORY or LISTING.json to add");
        for (const CString& operand : m_operands) {
            if (operand.IsEmpty())
                return Fail("DIRECTORY is empty");
        }
        if (m_bHasName && m_nOperands > 1)
            return Fail("--name names one volume; give one DIRECTORY or LISTING.json with it");
        if (m_bHasName && m_strName.IsEmpty())
            return Fail("--name is empty");
        return true;
    }
    // --rename takes VOLUME as its value and NEW as its only operand.
    if (m_catalogCommand == kRename) {
        if (m_nOperands != 1)
            return Fail("--rename takes the volume's name and its NEW name");
        m_strNewName = m_operands[0];
        if (m_strVolume.IsEmpty() || m_strNewName.IsEmpty())
            return Fail(m_strVolume.IsEmpty() ? "VOLUME is empty" : "NEW is empty");
        return true;
    }
    // Every other command takes no operand at all.
    if (m_nOperands > 0)
        return Fail("only --add takes a DIRECTORY or LISTING.json, not '" + m_operands[0] + "'");
    // A pattern can still be empty, given as "--find=".
    if (finding && m_query.pattern.IsEmpty())
        return Fail("--find needs a PATTERN");
    if ((m_catalogCommand == kForget || m_catalogCommand == kOnlyOn) && m_strVolume.IsEmpty())
        return Fail("VOLUME is empty");
    return true;
}

// Returning false lets every check end with "return Fail(...)".
bool CCommandLine::Fail(const CString& text) {
    m_strError = text;
    return false;
}
