/*
 * Turns a listing and its frame timing into the text report. Lines go to Report_Text::out, notes
 * for standard error go to Report_Text::notes, and write_report returns the status. end_text says
 * how the listing ended, merging its end line with how quendrel exited. The JSON answer and the
 * page reuse end_text, seconds_text, quendrel_exit_text and the finding line builders.
 * write_report collects reasons the answer is incomplete while it writes. It adds them to the
 * notes after the other notes, and any reason at all makes the status incomplete.
 */
#include "report/writers/report_text.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "output/standard_output.h"
#include "report/text/text_encoding.h"

namespace quendrel {

namespace {

void put_line(Report_Text* text, const std::string& line) {
    text->out += line;
    text->out += '\n';
}

// For example, (3, 3) gives "image 3" and (1, 4) gives "images 1 to 4".
std::string images_range(std::int64_t first, std::int64_t last) {
    return first == last ? "image " + number(first) : "images " + number(first) + " to " + number(last);
}

std::string frames(std::int64_t count) { return number(count) + (count == 1 ? " frame" : " frames"); }

// The record after the last one listed, the one the listing pass stopped at.
std::string record_after(const Listing& listing) { return "record " + number(images_listed(listing) + 1); }

std::string last_listed(const Listing& listing) { return "last image listed: " + number(images_listed(listing)); }

// What the end line's code means, for a record of the listing pass.
std::string damage(const Listing& listing) {
    const std::string record = record_after(listing);
    // Codes -21, -22 and -23 have their own wording. Every other code is taken to mean the pixel
    // data is cut off.
    switch (listing.end_code) {
        case -21: return record + " is not a HIS record";
        case -22: return record + " has a negative comment length";
        case -23: return record + "'s comment is cut off";
        default: return record + "'s pixel data is cut off";
    }
}

// What the head status means, for the first record.
std::string head_damage(const Listing& listing) {
    // The same for the first record: -1 means its header is cut off, and codes without their own
    // case read as a cut-off comment.
    switch (listing.end_code) {
        case -1: return "the file ends within the first record's header";
        case -21: return "the first record is not a HIS record";
        case -22: return "the first record has a negative comment length";
        default: return "the first record's comment is cut off";
    }
}

}  // namespace

namespace {

// With no end line (end_none), the switch falls through and the end is told from what was read: a
// limit, a write error, empty input, or a plain cut.
std::string listed_end_text(const Listing& listing) {
    const std::int64_t listed = images_listed(listing);
    switch (listing.end) {
        case end_normal:
            if (!listing_complete(listing))
                return "short (" + number(listed) + " of " + number(listing.stated_count) + " images)";
            return "complete";
        case end_damaged:
            return "damaged (" + number(listing.end_code) + ": " + damage(listing) + "; " + last_listed(listing) + ")";
        case end_read_error:
            return "read error (-25: the system failed to read " + record_after(listing) + "; " + last_listed(listing) +
                   ")";
        case end_head_error:
            if (listing.end_code == cannot_open_code)
                return "not listed (quendrel could not open " + shown_name(listing.name) + ")";
            return "not listed (" + number(listing.end_code) + ": " + head_damage(listing) + ")";
        case end_reopen_failed:
            return "not listed (quendrel could not open " + shown_name(listing.name) + " a second time)";
        case end_no_file: return "not listed (quendrel was started without a file)";
        case end_none: break;
    }
    // Reaching most_images counts as the limit even without limit_reached.
    if (listing.limit_reached || listed == most_images)
        return "limit (quendrel stops after " + number(listed) + " images; the file may hold more)";
    if (!listing.write_error.empty())
        return "cut (quendrel could not write its listing: " + listing.write_error + "; " + last_listed(listing) + ")";
    if (listing.lines == 0) return "not listed (the input is empty)";
    return "cut (the listing stops with no end line; " + last_listed(listing) + ")";
}

}  // namespace

std::string end_text(const Listing& listing) {
    const Quendrel_Exit& exit = listing.quendrel_exit;
    // When quendrel's exit agrees with the listing, the listing's end is enough. When there is no
    // end code from quendrel, the exit alone explains the cut.
    if (exit.as_listed) return listed_end_text(listing);
    if (!listed_exit_code(listing)) return "cut (" + quendrel_exit_text(exit) + "; " + last_listed(listing) + ")";
    // An end line, and then an end that it does not explain: both are said.
    std::string end = listed_end_text(listing);
    // The exit goes inside the parentheses when there are some. "damaged (...; last image listed:
    // 7)" becomes "damaged (...; last image listed: 7; then quendrel killed by signal 11)".
    // "complete" becomes "complete (then quendrel ended with status 3)".
    if (end.back() == ')') {
        end.insert(end.size() - 1, "; then " + quendrel_exit_text(exit));
    } else {
        end += " (then " + quendrel_exit_text(exit) + ")";
    }
    return end;
}

std::string quendrel_exit_cause(const Quendrel_Exit& exit) {
    switch (exit.how) {
        case Quendrel_Exit::signal:
            return "signal " + number(exit.value) + (exit.signal_name.empty() ? "" : " (" + exit.signal_name + ")");
        case Quendrel_Exit::exception: {
            char code[32];
            // The code is printed as eight uppercase hex digits, so a value of 255 reads
            // "exception 0x000000FF".
            std::snprintf(code, sizeof code, "exception 0x%08llX", static_cast<unsigned long long>(exit.value));
            return code;
        }
        case Quendrel_Exit::status:
        case Quendrel_Exit::not_run: break;
    }
    // Both status and not_run are told as a status.
    return "status " + number(exit.value);
}

std::string quendrel_exit_text(const Quendrel_Exit& exit) {
    return std::string(exit.how == Quendrel_Exit::signal ? "quendrel killed by " : "quendrel ended with ") +
           quendrel_exit_cause(exit);
}

std::string end_word(const Listing& listing) {
    const std::string end = end_text(listing);
    // The first word of the end, such as "damaged". When there is no " (" the whole text is
    // returned.
    return end.substr(0, end.find(" ("));
}

namespace {

// What the scratch file's messages say of why no time stamp was decoded.
std::string why_undecoded(const Listing& listing) {
    const std::int64_t* failures = listing.scratch_failures;
    // A cause is only given when the scratch-file failures add up to at least the number of images
    // listed. Otherwise the message says nothing more.
    if (failures[0] + failures[1] + failures[2] < images_listed(listing)) return "";
    const std::string cure =
        "; given the HIS file itself (quendrel-report FILE.his), the report runs quendrel in a folder of "
        "its own, which avoids both";
    // The first count wins ties and selects the "could not open" wording. Otherwise the
    // write-or-read wording is used.
    if (failures[0] >= failures[1] && failures[0] >= failures[2])
        return ": quendrel could not open its scratch file temp.dat in the folder it ran in (the folder cannot be "
               "written to, or a temp.dat that is not its own is in the way)" +
               cure;
    return ": quendrel could not write its scratch file temp.dat or read it back (the disk is full, or a temp.dat "
           "that is not its own is in the way)" +
           cure;
}

std::string span_text(const Span& span) {
    return "between images " + number(span.from) + " and " + number(span.to) + ": " + seconds_text(span.us) + " s";
}

std::string rate_text(double fps) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", fps);
    return text;
}

std::string rate_line(const Frame_Timing& timing) {
    // For example, 40000 µs gives "25.000". The spread is shown as a percentage, with "%%"
    // printing the percent sign.
    std::string line = "rate: " + rate_text(1e6 / timing.interval_us) + " frames per second";
    char part[96];
    if (timing.rate_spread > 0) {
        std::snprintf(part, sizeof part, " (\xc2\xb1%.3f %%)", 100 * timing.rate_spread);
        line += part;
    }
    // The ppm offset, computed as in the JSON answer, is only shown when the listing fits the set
    // rate.
    if (timing.set_rate_fps > 0 && timing.fits_set_rate) {
        const double ppm = (1e6 / timing.interval_us / timing.set_rate_fps - 1) * 1e6;
        std::snprintf(part, sizeof part, " (set %.3f, %+.0f ppm)", timing.set_rate_fps, ppm);
        line += part;
    }
    return line;
}

// Lines for the reader, and the reasons the answer does not cover the whole file.
void write_timing(const Frame_Timing& timing, Report_Text* text, std::vector<std::string>* incomplete) {
    put_line(text, "interval: " + seconds_text(timing.interval_us) + " s");
    put_line(text, rate_line(timing));
    // A zero image is how the timing marks that no jitter was measured.
    if (timing.largest_deviation_at == 0) {
        put_line(text, "jitter: none measured (no span of one frame between images on their places)");
    } else {
        put_line(text, "jitter: " + seconds_text(timing.jitter_us) + " s standard deviation, largest deviation " +
                           seconds_text(timing.largest_deviation_us) + " s at image " +
                           number(timing.largest_deviation_at));
    }
    put_line(text, "gaps: " + number(std::int64_t(timing.gaps.size())) +
                       ", frames missing: " + number(timing.frames_missing));
    put_line(text, "late or early time stamps: " + number(std::int64_t(timing.displaced.size())));
    if (!timing.repeated.empty())
        put_line(text, "repeated time stamps: " + number(std::int64_t(timing.repeated.size())));
    put_line(text, "rate changes: " + number(std::int64_t(timing.parts.size()) - 1));
    for (std::size_t p = 1; p < timing.parts.size(); ++p) put_line(text, rate_change_line(timing, p));
    for (const Span& gap : timing.gaps) put_line(text, gap_line(gap));
    for (const Span& step : timing.steps_back) put_line(text, step_back_line(step));
    for (const Span& open : timing.uncertain) put_line(text, uncertain_line(open));
    for (const Displaced_Stamp& stamp : timing.displaced) put_line(text, displaced_line(stamp));
    for (const std::int64_t image : timing.repeated) put_line(text, "repeated time stamp at image " + number(image));
    // Only the first uncertain span is named. With three spans the reason ends "(and 2 more
    // spans)".
    if (!timing.uncertain.empty()) {
        const Span& first = timing.uncertain.front();
        incomplete->push_back(
            "the number of missing frames between images " + number(first.from) + " and " + number(first.to) +
            (timing.uncertain.size() > 1 ? " (and " + number(std::int64_t(timing.uncertain.size()) - 1) + " more spans)"
                                         : "") +
            " cannot be told exactly: the differences are printed to the microsecond and the time stamps jitter");
    }
    // Unmeasured spans are reported the same way: the first by its images, the rest as a count.
    if (timing.unmeasured > 0) {
        incomplete->push_back("the span between images " + number(timing.first_unmeasured.from) + " and " +
                              number(timing.first_unmeasured.to) +
                              (timing.unmeasured > 1 ? " (and " + number(timing.unmeasured - 1) + " more)" : "") +
                              " cannot be measured: a difference is missing, not a finite number, or too large");
    }
}

}  // namespace

std::string gap_line(const Span& gap) { return "gap " + span_text(gap) + ", " + frames(gap.missing_low) + " missing"; }

std::string step_back_line(const Span& step) { return "time went back " + span_text(step); }

std::string uncertain_line(const Span& open) {
    return "count uncertain " + span_text(open) + ", " + number(open.missing_low) + " to " + number(open.missing_high) +
           " frames missing";
}

std::string displaced_line(const Displaced_Stamp& stamp) {
    const std::string how_far = std::fabs(stamp.offset_us) >= double(far_span_us)
                                    ? "too far to measure"
                                    : seconds_text(std::fabs(stamp.offset_us)) + " s";
    return std::string(stamp.offset_us > 0 ? "late" : "early") + " time stamp at image " + number(stamp.image) + ": " +
           how_far;
}

std::string rate_change_line(const Frame_Timing& timing, std::size_t part) {
    return "rate changed at image " + number(timing.parts[part].first_image) + ": from " +
           rate_text(1e6 / timing.parts[part - 1].interval_us) + " to " +
           rate_text(1e6 / timing.parts[part].interval_us) + " frames per second";
}

// The sign is written apart and the magnitude is negated in unsigned arithmetic, so INT64_MIN is
// valid. For example, -2500 gives "-0.002500".
std::string seconds_text(std::int64_t us) {
    const bool negative = us < 0;
    const std::uint64_t size = negative ? 0 - std::uint64_t(us) : std::uint64_t(us);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%06llu", negative ? "-" : "",
                  static_cast<unsigned long long>(size / 1000000), static_cast<unsigned long long>(size % 1000000));
    return text;
}

// Rounds to whole microseconds. NaN and magnitudes of 9e18 or more, close to the int64 limit of
// about 9.22e18, give "(out of range)" instead of an overflowing conversion.
std::string seconds_text(double us) {
    const double rounded = std::round(us);
    if (!(std::fabs(rounded) < 9e18)) return "(out of range)";
    return seconds_text(std::int64_t(rounded));
}

// Writes the count, end and timing lines, and collects the reasons the answer is incomplete. Notes
// go in this order: non-finite values, skipped images, unknown lines, then those reasons. Any
// reason returns report_incomplete before regularity is checked.
int write_report(const Listing& listing, const Frame_Timing& timing, Report_Text* text) {
    std::vector<std::string> incomplete;
    put_line(text, "images: " + number(images_listed(listing)));
    put_line(text, "decoded: " + number(timing.decoded));
    const bool complete = listing_complete(listing);
    const std::string end = end_text(listing);
    put_line(text, "end: " + end);
    const Quendrel_Exit& exit = listing.quendrel_exit;
    // An exit the listing does not explain always makes the answer incomplete.
    if (!exit.as_listed)
        incomplete.push_back(exit.how == Quendrel_Exit::signal ? "quendrel was killed by " + quendrel_exit_cause(exit)
                                                               : quendrel_exit_text(exit));
    if (!complete) incomplete.push_back("the listing is not complete: " + end);
    if (listing.starts_as_his) {
        incomplete.push_back(
            "the input is a HIS file, not quendrel's listing of it: give the file to the report by its name "
            "(quendrel-report FILE.his), or list it with quendrel first");
    } else if (!listing.known_lines && listing.lines > 0) {
        incomplete.push_back("the input is not a listing of quendrel's: none of its " + number(listing.lines) +
                             (listing.lines == 1 ? " line is" : " lines is") + " one of quendrel's");
    }
    if (!listing.broken.empty())
        incomplete.push_back("the input is not one whole listing: " + listing.broken + "; what follows is not taken");

    if (timing.set_rate_fps > 0 && !timing.fits_set_rate) {
        incomplete.push_back("the listing does not fit the set rate of " + rate_text(timing.set_rate_fps) +
                             " frames per second: its spans are not whole multiples of its interval" +
                             (timing.own_rate_fps > 0 ? "; its own rate is " + rate_text(timing.own_rate_fps) : ""));
    }
    // Without an interval, the steps back are the only findings listed.
    if (timing.why_no_interval != nullptr) {
        put_line(text, std::string("interval: none (") + timing.why_no_interval + ")");
        for (const Span& step : timing.steps_back) put_line(text, step_back_line(step));
        incomplete.push_back(std::string("no frame interval: ") + timing.why_no_interval);
    } else {
        write_timing(timing, text, &incomplete);
    }
    const std::int64_t listed = images_listed(listing);
    // For example, first_decoded 3 gives "images 1 to 2 before the first decoded image cannot be
    // checked".
    if (timing.decoded == 0 && listed > 0) {
        incomplete.push_back("no image has a decoded time stamp" + why_undecoded(listing));
    } else if (listed > 0) {
        if (timing.first_decoded > 1)
            incomplete.push_back(images_range(1, timing.first_decoded - 1) +
                                 " before the first decoded image cannot be checked");
        if (timing.last_decoded < listed)
            incomplete.push_back(images_range(timing.last_decoded + 1, listed) +
                                 " after the last decoded image cannot be checked");
    }

    // Said, though the answer stands: what was not taken as it came.
    if (listing.non_finite_images > 0) {
        std::string tabs_as_spaces = listing.first_non_finite_text;
        // Tabs in the quoted values are shown as spaces.
        for (char& c : tabs_as_spaces) c = c == '\t' ? ' ' : c;
        text->notes.push_back("image " + number(listing.first_non_finite) + "'s values are not both finite numbers (" +
                              tabs_as_spaces + ")" +
                              (listing.non_finite_images > 1
                                   ? ", nor are those of " + number(listing.non_finite_images - 1) + " more"
                                   : "") +
                              ": taken as undecoded");
    }
    if (listing.skipped_images > 0) {
        text->notes.push_back((listing.skipped_images == 1
                                   ? "image " + number(listing.first_skipped) + " has"
                                   : number(listing.skipped_images) + " images, the first image " +
                                         number(listing.first_skipped) + ", have") +
                              " no line of its own in the listing (damaged or missing): taken as undecoded");
    }
    for (const std::string& line : listing.first_unknown) text->notes.push_back("not a line of quendrel's, " + line);
    // first_unknown holds only some of the lines. When there are more, the total is given too.
    if (listing.unknown_lines > std::int64_t(listing.first_unknown.size()))
        text->notes.push_back(number(listing.unknown_lines) + " lines in all are not quendrel's");

    for (const std::string& reason : incomplete) text->notes.push_back(reason);
    if (!incomplete.empty()) return report_incomplete;
    // Late or early stamps alone leave the answer clean. Gaps, steps back, repeated stamps or more
    // than one rate part make it irregular.
    const bool irregular =
        !timing.gaps.empty() || !timing.steps_back.empty() || !timing.repeated.empty() || timing.parts.size() > 1;
    return irregular ? report_irregular : report_clean;
}

}  // namespace quendrel
