/*
 * Builds index.html as one self-contained HTML5 page: a fixed head with inline styles, a table
 * with one row per entry, then one section per entry. Table links and section ids come from the
 * same anchor function, so they match by entry index. Every piece of text from an entry goes
 * through xml_text. The picture name is first percent-encoded with url_name.
 */
#include "report/writers/night_page.h"

#include "report/text/text_encoding.h"
#include "report/writers/report_text.h"

namespace quendrel {

namespace {

// TITLE is a placeholder, replaced in night_page.
const char head[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<title>TITLE</title>\n"
    "<style>\n"
    "body { font-family: \"DejaVu Sans\", Arial, sans-serif; margin: 8px; color: #222222; }\n"
    "h1 { font-size: 22px; } h2 { font-size: 17px; }\n"
    "table { border-collapse: collapse; }\n"
    "th, td { padding: 3px 10px; border-bottom: 1px solid #d0d0d0; text-align: left; }\n"
    "th.number, td.number { text-align: right; white-space: nowrap; }\n"
    "td.file { overflow-wrap: anywhere; }\n"
    ".status { font-weight: bold; white-space: nowrap; padding: 3px 10px; }\n"
    ".status-0 { background: #dcf1d8; } .status-1 { background: #ffe9a8; }\n"
    ".status-2 { background: #ffc9a8; } .status-3 { background: #f4b6b6; }\n"
    "section { margin-top: 28px; }\n"
    "object { display: block; width: 1360px; height: 610px; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

// Each status in a word, beside its colour: the words of the statuses in the text's table.
const char* const status_words[] = {"clean", "irregular", "incomplete", "failed"};

std::string status_cell(const std::string& status) {
    // Only "0" to "3" select their own word and colour. Any other text, empty or longer, gets the
    // "failed" class and word. The status text itself is still shown escaped.
    const int code = status.size() == 1 && status[0] >= '0' && status[0] <= '3' ? status[0] - '0' : 3;
    return "<span class=\"status status-" + number(code) + "\">" + xml_text(status) + " " + status_words[code] +
           "</span>";
}

std::string cell(const std::string& text, bool is_number) {
    return std::string(is_number ? "<td class=\"number\">" : "<td>") + xml_text(text) + "</td>";
}

// Anchors count from 1, so entry 0 is "file-1".
std::string anchor(std::size_t index) { return "file-" + number(std::int64_t(index) + 1); }

}  // namespace

std::string night_page(const std::vector<Page_Entry>& entries, int status) {
    const std::string title = "Frame timing of " + number(std::int64_t(entries.size())) + " files";
    std::string page = head;
    // Only the first TITLE is replaced, and its 5 characters. The title is built from a number and
    // fixed words, so it needs no escaping.
    page.replace(page.find("TITLE"), 5, title);
    page += "<h1 id=\"table\">" + title + ": status " + status_cell(number(status)) + "</h1>\n";
    page +=
        "<table>\n<thead><tr><th>file</th><th>status</th><th class=\"number\">images</th><th>end</th>"
        "<th class=\"number\">rate (frames per second)</th><th class=\"number\">jitter (s)</th>"
        "<th class=\"number\">gaps</th><th class=\"number\">frames missing</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Table_Row& row = entries[i].row;
        // Each name links to the section with the same index further down.
        page += "<tr><td class=\"file\"><a href=\"#" + anchor(i) + "\">" + xml_text(row.file) + "</a></td><td>" +
                status_cell(row.status) + "</td>" + cell(row.images, true) + cell(row.end, false) +
                cell(row.rate, true) + cell(row.jitter, true) + cell(row.gaps, true) + cell(row.frames_missing, true) +
                "</tr>\n";
    }
    page +=
        "</tbody>\n</table>\n"
        "<p>0 clean: a complete listing with no gap; 1 irregular: gaps, time going back or a rate change; "
        "2 incomplete: the answer does not cover the whole file; 3 failed: the report could not read the input "
        "or write its picture.</p>\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Page_Entry& entry = entries[i];
        page += "<section id=\"" + anchor(i) + "\">\n<h2>" + xml_text(entry.row.file) + " " +
                status_cell(entry.row.status) + "</h2>\n";
        if (!entry.notes.empty()) {
            page += "<ul>\n";
            for (const std::string& note : entry.notes) page += "<li>" + xml_text(note) + "</li>\n";
            page += "</ul>\n";
        }
        if (entry.picture.empty()) {
            page += "<p>No picture.</p>\n";
        } else {
            // Percent-encoding leaves only letters, digits, "-._~" and "%XX", so characters such
            // as "#" or "?" in the name cannot break the link. Escaping then makes the value fit
            // the attribute.
            const std::string url = xml_text(url_name(entry.picture));
            page += "<object data=\"" + url + "\" type=\"image/svg+xml\"><a href=\"" + url + "\">" +
                    xml_text(entry.picture) + "</a></object>\n";
        }
        // "#table" points at the h1 id written above the table.
        page += "<p><a href=\"#table\">back to the table</a></p>\n</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace quendrel
