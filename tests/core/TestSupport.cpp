/*
 * Helpers shared by the core tests. They build expected CR LF text, cut the header from a listing,
 * and script the two example trees. JobRunner::Run turns the numeric stored settings into
 * ReportOptions, lets setUp adjust them, runs a CDirectoryReport into job.output, and returns the
 * file's bytes.
 */
#include "TestSupport.h"

std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string Body(const std::string& listing) {
    size_t pos = 0;
    // Skips six CR LF lines. If there are fewer, the result is "<no header>", so the comparison
    // fails visibly instead of matching a cut text. With exactly six lines, the body is empty.
    for (int line = 0; line < 6 && pos != std::string::npos; line++) {
        pos = listing.find("\r\n", pos);
        if (pos != std::string::npos)
            pos += 2;
    }
    return pos == std::string::npos ? std::string("<no header>") : listing.substr(pos);
}

void ScriptTreeExample(ScriptedHost& host) {
    host.Script("C:\\Data\\",
                {File("notes.txt", 1234567, Noon(2011, 9, 15)), Dir("Photos", Noon(2011, 8, 1)),
                 File("readme.txt", 80, Noon(2011, 9, 1)), Dir("Work", Noon(2011, 9, 10))});
    host.Script("C:\\Data\\Photos\\",
                {File("a.jpg", 52340, Noon(2011, 8, 1)), Dir("Old", Noon(2011, 8, 1))});
    // Empty directories are scripted too. An unscripted one would fail to open with "No such file
    // or directory".
    host.Script("C:\\Data\\Photos\\Old\\", {});
    host.Script("C:\\Data\\Work\\",
                {File("plan.doc", 9876, Noon(2011, 9, 10)), Dir("Drafts", Noon(2011, 9, 10))});
    host.Script("C:\\Data\\Work\\Drafts\\", {});
}

void ScriptListExample(ScriptedHost& host) {
    host.Script("C:\\Data\\",
                {Dir("Archive", Noon(2011, 9, 14)), File("notes.txt", 1234567, Noon(2011, 9, 15)),
                 Dir("Photos", Noon(2011, 9, 15)), File("readme.txt", 532, Noon(2011, 9, 12))});
    host.Script("C:\\Data\\Archive\\",
                {Dir("2010", Noon(2010, 1, 5)), File("old.log", 12, Noon(2010, 1, 5))});
    host.Script("C:\\Data\\Archive\\2010\\", {});
    host.Script("C:\\Data\\Photos\\", {});
}

std::string JobRunner::Run(const std::string& directory, int style, int size, int time) {
    CDirectoryReport job(m_host);
    job.m_strOutputFile = output.c_str();
    ReportOptions options;
    options.view = style != 0 ? ReportView::kTree : ReportView::kList;
    options.sizes = size == 1;
    options.dates = time == 1;
    // setUp runs after the view and the switches are set, so it can override them as well.
    if (setUp)
        setUp(options);
    lastResult = job.Run(directory.c_str(), options);
    // The file is read whatever lastResult says.
    return ReadFile(output);
}
