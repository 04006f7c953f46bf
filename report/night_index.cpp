/*
 * Builds the night's HTML page from the answers, with each picture's link made relative to the
 * page, and writes the page as one whole file.
 */
#include "report/night_index.h"

#include <cerrno>
#include <cstring>

#include "output/standard_output.h"
#include "platform/file_io.h"
#include "report/text/text_encoding.h"
#include "report/writers/night_page.h"
#include "report/writers/report_text.h"

namespace quendrel {

// Inputs and answers are matched by index. Cutting the folder part off each picture's path leaves
// a relative link, and this works only when path ends in index.html in the pictures' own folder:
// with night/index.html, the picture night/run1.his.svg gives run1.his.svg. An answer with no
// drawing gets an empty link.
int write_night_index(const std::string& path, const std::vector<Report_Input>& inputs,
                      const std::vector<Answer>& answers, int status) {
    // The page and the pictures share their folder's part of the path.
    const std::size_t folder = path.size() - std::strlen("index.html");
    std::vector<Page_Entry> entries;
    for (std::size_t i = 0; i < answers.size(); ++i)
        entries.push_back({answers[i].row, answers[i].notes, answers[i].drawn ? inputs[i].svg.substr(folder) : ""});
    const std::string page = night_page(entries, status);
    if (write_whole_file(path.c_str(), page.data(), page.size())) return report_clean;
    put_err(("quendrel-report: cannot write " + shown_name(path) + ": " + std::strerror(errno) + "\n").c_str());
    return report_failed;
}

}  // namespace quendrel
