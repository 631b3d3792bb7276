/*
 * The form's markup as one raw string: the field, the live result count and the list, hidden until
 * the script shows the form.
 */
#include "CPageSearch.h"

using namespace std::string_view_literals;

const std::string_view CPageSearch::kForm =
    R"(<form class="search" id="search" role="search" hidden>
<input type="search" id="find" aria-label="Find names" autocomplete="off" spellcheck="false" placeholder="Find names: a part of a name, or a pattern with * ? [ ]">
<p id="found" aria-live="polite"></p>
<ol id="results"></ol>
</form>)"sv;
