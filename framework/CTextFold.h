#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How names and patterns are compared wherever the program searches: both are folded, then
// compared byte for byte. The fold is Unicode's, from utf8proc (Debian's library on Linux, the
// same version compiled in on Windows): full case folding ("Straße" and "STRASSE" meet, as "ς"
// and "σ" do) and canonical normalisation to the composed form (a name written decomposed, as
// macOS writes it, meets one written composed). Unless accents are matched, every mark that a
// letter carries (a combining mark of non-zero combining class, after canonical decomposition)
// is left out too, so "cafe" meets "Café"; the dot that "İ" keeps on "i" when case-folded is
// such a mark, and is left out in both modes, "i" having its dot already.
//
// Bytes that are not well-formed UTF-8 stay as they are: a name may hold any bytes. A name of
// ASCII alone is folded without the library, as most names are.
//
// One object folds for one thread at a time (it keeps its buffer between names).
class CTextFold {
public:
    enum Accents { kIgnoreAccents, kMatchAccents };

    explicit CTextFold(Accents accents = kIgnoreAccents) : m_accents(accents) {}

    void Fold(std::string_view text, std::string& folded);
    std::string Fold(std::string_view text);

    // A character whose fold (accents left out) is not itself: what a page's script needs to fold
    // its names as we do, after the browser's own canonical decomposition.
    struct Change {
        uint32_t code;
        bool decomposes;              // has a canonical decomposition of its own
        std::string folded;           // UTF-8, composed; empty for a mark that is left out
        std::vector<uint32_t> parts;  // the folded form's characters, decomposed
    };
    // Every such character, in the order of their codes.
    static std::vector<Change> Changes();

    // What decides the folded form: the library's version, its Unicode version and the version
    // of our own rule above it. A store that keeps folded names records it, and folds them again
    // when it changes.
    static std::string Version();

private:
    void FoldRun(std::string_view text, std::string& folded);
    void FoldValid(std::string_view text, std::string& folded);

    Accents m_accents;
    std::vector<int32_t> m_codes;
};
