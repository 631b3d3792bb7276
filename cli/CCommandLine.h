#pragma once

#include <string_view>
#include <vector>

#include "CCatalog.h"
#include "CString.h"
#include "ReportOptions.h"

// The options and the directory of one call, read in the GNU manner: long options with
// "--name VALUE" or "--name=VALUE" and any unambiguous abbreviation, short ones alone or
// bundled ("-tsd", "-oFILE"), options before or after the directory, "--" ending the options.
// Without a directory, the current one is listed.
class CCommandLine {
public:
    enum Action { kListing, kHelp, kVersion };
    // What is asked of the catalogue instead of a listing, if anything.
    enum CatalogCommand {
        kNoCatalog,
        kAdd,
        kFind,
        kVolumes,
        kForget,
        kOnlyOn,
        kRename,
        kShow,
        kCompareVolume
    };

    // False on wrong usage, with m_strError telling what was wrong.
    bool Parse(int argc, const char* const* argv);

    Action m_action = kListing;
    // What the listing shows, handed to the job as it is.
    ReportOptions m_options;
    bool m_bHasOutput = false;
    CString m_strOutputFile;
    bool m_bReplace = false;
    bool m_bAppend = false;
    bool m_bLf = false;
    // --compare OLD: the differences between the listing OLD and the directory (or a second
    // listing) instead of a listing.
    bool m_bCompare = false;
    CString m_strOldListing;
    CString m_strDirectory;
    CString m_strError;

    CatalogCommand m_catalogCommand = kNoCatalog;
    bool m_bHasCatalog = false;
    CString m_strCatalog;  // --catalog FILE
    // --add: the directories and listings, one volume each, with --name and --note.
    std::vector<CString> m_operands;
    bool m_bHasName = false;
    CString m_strName;
    bool m_bHasNote = false;
    CString m_strNote;
    // --find: the pattern and the filters; --on, --forget, --only-on and --rename: the volume.
    CCatalogQuery m_query;
    CString m_strVolume;
    CString m_strNewName;  // --rename OLD NEW: NEW
    // --show [VOLUME [PATH]]: the folder inside the volume, empty for its root; without VOLUME,
    // every volume. --compare @VOLUME: the volume in m_strVolume, DIRECTORY in m_strDirectory
    // (empty for the volume's root).
    CString m_strFolder;

private:
    enum OptionId {
        kTree,
        kList,
        kSize,
        kDate,
        kOutput,
        kReplace,
        kAppend,
        kLf,
        kTotals,
        kMaxDepth,
        kExclude,
        kSort,
        kReverse,
        kFormat,
        kChecksum,
        kCompare,
        kHelpId,
        kVersionId,
        kAddId,
        kFindId,
        kVolumesId,
        kForgetId,
        kOnlyOnId,
        kRenameId,
        kCatalogId,
        kNameId,
        kNoteId,
        kMinSize,
        kMaxSize,
        kNewer,
        kOlder,
        kOn,
        kType,
        kMatchAccents,
        kShowId
    };
    struct Option {
        const char* longName;
        char shortName;         // 0 for none
        const char* valueName;  // null for an option without a value
        OptionId id;
    };

    bool ParseLong(std::string_view body, int argc, const char* const* argv, int& index);
    bool ParseShort(std::string_view cluster, int argc, const char* const* argv, int& index);
    const Option* FindLong(std::string_view name);
    const Option* FindShort(char name);
    bool Apply(const Option& option, std::string_view value);
    bool ApplyChoice(const Option& option, std::string_view value,
                     const std::vector<const char*>& choices, int& chosen);
    bool ApplyDepth(const Option& option, std::string_view value);
    bool ApplyCatalogCommand(CatalogCommand command, std::string_view value);
    bool ApplySize(const Option& option, std::string_view value, uint64_t& size);
    bool ApplyDate(const Option& option, std::string_view value, CTime& time);
    bool CheckOperands();
    bool CheckCatalog();
    bool CheckComparison();
    bool CheckShow();
    bool CheckOutput();
    bool Fail(const CString& text);

    static const Option s_options[];
    int m_nOperands = 0;
    bool m_bWalkOptions = false;  // -L, -I or --checksum given
    CString m_strFilter;          // the first filter of --find given, as the user wrote it
    CString m_strAddOption;       // the first of --name and --note given
};
