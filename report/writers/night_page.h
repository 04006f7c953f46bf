// The night's page, index.html beside the pictures: the table of the inputs, each row's status in a
// word as well as a colour, each name linked to its input's picture further down with what standard
// error says of it. One HTML5 file that needs nothing from elsewhere.
#pragma once

#include <string>
#include <vector>

#include "report/writers/summary_table.h"

namespace quendrel {

struct Page_Entry {
    Table_Row row;                   // the text table's row, cell for cell
    std::vector<std::string> notes;  // what standard error says of the input
    std::string picture;             // the picture's file name beside the page; empty when none was drawn
};

// The page for the inputs in their order, and the status of them all.
std::string night_page(const std::vector<Page_Entry>& entries, int status);

}  // namespace quendrel
