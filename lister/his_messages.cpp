#include "lister/his_messages.h"

#include <cstring>
#include <string>

#include "lister/quendrel.h"
#include "output/standard_output.h"

namespace quendrel {

namespace {

struct Finding {
    His_Status status;
    const char* message;  // "%d" stands for the items passed, "%s" for the file's name
    bool on_standard_output;
    int head_status;   // its code in the summary pass
    int listing_code;  // in the listing pass
};

// The spellings ("Connot", "EOF found") are the command's own and must stay as they are. A read
// that the system failed ends the data there: in the listing it has a code of its own, -25; the
// head status has none, as the header was not there.
constexpr Finding findings[] = {
    {his_ok, "", false, 0, 0},
    {his_cannot_open, "can not open %s for input\n", true, -20, exit_reopen_failed},
    {his_end_in_header, "EOF in input file (header)\n", false, -1, -1},
    {his_not_his_record, "This is not HIS image file.\n", false, -21, -21},
    {his_negative_comment_length, "Connot allocate memory (HIS_Header.comment)\n", false, -22, -22},
    {his_no_comment_buffer, "Connot allocate memory (HIS_Header.comment)\n", false, -22, -22},
    {his_short_comment, "EOF found (comment)\n", false, -23, -23},
    {his_short_pixel_data, " Error reading at %d\n", false, -24, -24},
    {his_read_error, "EOF in input file (header)\n", false, -1, -25},
};

}  // namespace

int report_his_status(His_Status status, His_Pass pass, std::int64_t items_passed, const char* name) {
    const Finding* finding = &findings[0];
    for (const Finding& row : findings)
        if (row.status == status) finding = &row;
    // The name is used whole, however long: it goes out in pieces.
    const char* placeholder = std::strchr(finding->message, '%');
    std::string text = placeholder == nullptr ? finding->message : std::string(finding->message, placeholder);
    if (placeholder != nullptr) {
        text += placeholder[1] == 'd' ? std::to_string(static_cast<int>(items_passed)) : std::string(name);
        text += placeholder + 2;
    }
    if (finding->on_standard_output) {
        put_out(text.data(), text.size());
    } else if (!text.empty()) {
        put_err(text.c_str());
    }
    return pass == summary_pass ? finding->head_status : finding->listing_code;
}

}  // namespace quendrel
