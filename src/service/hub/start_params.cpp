/*
 * Parses the start request body into StartParams. The body is either a JSON object whose string
 * fields path and arg are required (other keys are skipped whatever their value) or an array of
 * exactly two strings. A Boost.JSON basic_parser feeds its events to StartParamsHandler, which
 * tracks the open containers to decide where each value belongs. It stops the parser with a Fault
 * at the first wrong type, duplicate, missing field or bad length. Faults the parser finds itself
 * are described from its stop offset and the handler's last event. Every message ends with the
 * line and column of the reader's position.
 */
#include "service/hub/start_params.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvanta {
namespace {

namespace json = boost::json;

// Deeper input makes the parser stop with too_deep, which is reported as "recursion limit
// exceeded".
constexpr std::size_t MAX_NESTING = 128;

// The field the next top-level value fills: None before a key has been read or after its value,
// and Other for any key besides path and arg.
enum class Field { None, Path, Arg, Other };

// Where a value event belongs: the body itself, a field of StartParams, or something skipped.
enum class Slot { Body, Text, Skip };

// The kind of the last event. Syntax faults use it to tell whether a quote closed a key or a
// string, and whether a number or literal was complete.
enum class Event { None, Container, String, Number, Literal, Key };

// How the reader's position at a fault follows from the offset at which the parser stopped.
enum class Anchor {
    Stop,            // numbers (the parser stops after them) and containers (before them)
    AfterStop,       // the byte the parser stopped at: a closing quote or bracket
    AfterLiteral,    // null, true, false: the parser stops at their first letter
    AfterStopSpace,  // the closing quote of a key, and the white space after it
};

// A fault raised by the handler: its message and how to place the position relative to the
// parser's stop offset. literal_length holds the letter count of null, true or false.
struct Fault {
    std::string message;
    Anchor anchor = Anchor::AfterStop;
    std::size_t literal_length = 0;
};

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A string the way the fault messages quote it: in double quotes, with control characters
// escaped.
std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned code = byte;
        // C1 controls arrive as 0xC2 0x80..0x9F; the text is valid UTF-8 here.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            code = static_cast<unsigned char>(text[++i]);
        } else if (byte >= 0x80) {
            out += text[i];
            continue;
        }
        switch (code) {
            case '\0':
                out += "\\0";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (code < 0x20 || code >= 0x7F) {
                    char hex[8];
                    const auto end = std::to_chars(hex, hex + sizeof hex, code, 16).ptr;
                    out += "\\u{";
                    out.append(hex, end);
                    out += '}';
                } else {
                    out += static_cast<char>(code);
                }
        }
    }
    out += '"';
    return out;
}

// The shortest digits that read back as the value, in plain notation for magnitudes from 1e-5
// to below 1e16 (always with a decimal point) and in exponent notation outside it.
std::string format_float(double value) {
    char buffer[64];
    // Scientific form without a precision yields the shortest digits that read back, for example
    // 1.5e+02 for 150.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    const std::string_view exponent_text = text.substr(e + 1);
    // from_chars takes no leading plus sign, so a "+" in the exponent is skipped; a minus is read
    // as part of the number.
    std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    // Zero, including negative zero, has the single digit 0, so -0.0 gives "-0.0".
    if (digits == "0") return out + "0.0";
    const int length = static_cast<int>(digits.size());
    // Example: for 150 the digits are "15" and the exponent is 2, so point is 3. The first branch
    // then writes 15, one zero and ".0", giving 150.0.
    const int point = exponent + 1;  // digits before the decimal point
    if (point >= length && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.front();
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

// Builds StartParams from the parser's events and stops at the first fault in reading order.
class StartParamsHandler {
  public:
    // basic_parser reads these limits from the handler. The largest size_t sets no limit of their
    // own, so only MAX_NESTING and memory bound the input.
    static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

    explicit StartParamsHandler(std::string_view body) : body_(body) {}

    // Each callback returns true to go on. One that returns false with ec set stops the parser at
    // its current offset.
    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }

    // In type messages an object is named map and an array sequence.
    bool on_object_begin(json::error_code& ec) { return on_container_begin('{', "map", ec); }
    bool on_array_begin(json::error_code& ec) { return on_container_begin('[', "sequence", ec); }
    // An object's member count is ignored; only the length of a top-level array is checked.
    bool on_object_end(std::size_t, json::error_code& ec) { return on_container_end(0, ec); }
    bool on_array_end(std::size_t n, json::error_code& ec) { return on_container_end(n, ec); }

    bool on_key_part(json::string_view s, std::size_t, json::error_code&) {
        // Marks a key being read, so an input that ends here is described as ending inside a
        // string.
        in_string_ = true;
        // Only top-level keys are kept. With the key in one piece, at most five bytes are kept,
        // one more than path, so "pathname" is kept as "pathn" and matches neither field.
        if (open_.size() == 1 && key_.size() <= 4)
            key_.append(s.data(), std::min<std::size_t>(s.size(), 5));
        return true;
    }
    bool on_key(json::string_view s, std::size_t n, json::error_code& ec) {
        on_key_part(s, n, ec);
        in_string_ = false;
        last_ = Event::Key;
        // A key inside a nested container only updates last_.
        if (open_.size() != 1) return true;
        pending_ = key_ == "path" ? Field::Path : key_ == "arg" ? Field::Arg : Field::Other;
        key_.clear();
        // A second path or arg fails at once, even when its value would equal the first. A
        // repeated unknown key is accepted.
        if ((pending_ == Field::Path && have_path_) || (pending_ == Field::Arg && have_arg_)) {
            return fail({std::string("duplicate field `") + field_name(pending_) + "`",
                         Anchor::AfterStopSpace},
                        ec);
        }
        return true;
    }

    bool on_string_part(json::string_view s, std::size_t, json::error_code&) {
        in_string_ = true;
        // Each piece of a string goes to its destination as it arrives: a field, the text of a
        // bare string document, or nowhere when skipped.
        if (std::string* target = text_target()) target->append(s.data(), s.size());
        return true;
    }
    bool on_string(json::string_view s, std::size_t n, json::error_code& ec) {
        on_string_part(s, n, ec);
        in_string_ = false;
        last_ = Event::String;
        switch (slot()) {
            // A bare string document is refused only once it has been read whole, so the message
            // can quote it. For example, "abc" gives: invalid type: string "abc", expected struct
            // StartParams.
            case Slot::Body:
                return fail({"invalid type: string " + quote_text(body_string_) +
                                 ", expected struct StartParams",
                             Anchor::AfterStop},
                            ec);
            case Slot::Text:
                // This must run before value_done, which moves past the element or key that
                // text_target reads.
                if (text_target() == &params_.path) {
                    have_path_ = true;
                } else {
                    have_arg_ = true;
                }
                break;
            case Slot::Skip:
                break;
        }
        value_done();
        return true;
    }

    bool on_number_part(json::string_view s, json::error_code&) {
        // Pieces of a number are gathered until the final part arrives with the value callback.
        number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, json::string_view s, json::error_code& ec) {
        // The parser reports -0 as the integer 0; the sign in its text tells them apart, and it is
        // described as the floating-point value -0.0.
        if (i == 0 && (number_ + std::string(s)).starts_with('-')) {
            return on_number(std::string("floating point `-0.0`"), s, ec);
        }
        return on_number("integer `" + std::to_string(i) + "`", s, ec);
    }
    bool on_uint64(std::uint64_t u, json::string_view s, json::error_code& ec) {
        return on_number("integer `" + std::to_string(u) + "`", s, ec);
    }
    bool on_double(double d, json::string_view s, json::error_code& ec) {
        const std::string text = number_ + std::string(s);
        double value = 0;
        // The parser's own value may be a step off in the last digit; the shortest form that
        // reads back needs the correctly rounded one.
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
            value = d;
        }
        // A value that is not finite is ignored inside a skipped value; anywhere else it is
        // reported as out of range.
        if (!std::isfinite(value)) {
            if (slot() == Slot::Skip) return on_number({}, s, ec);
            return fail({"number out of range", Anchor::Stop}, ec);
        }
        // For example, 2.5 in place of path gives: invalid type: floating point `2.5`, expected a
        // string.
        return on_number("floating point `" + format_float(value) + "`", s, ec);
    }

    bool on_bool(bool b, json::error_code& ec) {
        // The length places the position after the whole literal: false has five letters.
        return on_literal(b ? "boolean `true`" : "boolean `false`", b ? 4 : 5, ec);
    }
    bool on_null(json::error_code& ec) { return on_literal("null", 4, ec); }

    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }

    const std::optional<Fault>& fault() const { return fault_; }
    StartParams take_params() { return std::move(params_); }

    // The description of a fault the parser found itself, at offset `stop`.
    std::string describe_syntax_fault(json::error_code ec, std::size_t stop) const;

  private:
    static const char* field_name(Field field) { return field == Field::Path ? "path" : "arg"; }

    // With nothing open, the value is the document itself. One level down, an object's key or an
    // array's index decides; anything deeper is skipped. For example, in ["a","b",{"x":1}] the
    // inner members are skipped.
    Slot slot() const {
        if (open_.empty()) return Slot::Body;
        if (open_.size() > 1) return Slot::Skip;
        if (open_.front() == '{') {
            return pending_ == Field::Path || pending_ == Field::Arg ? Slot::Text : Slot::Skip;
        }
        // Only the first two array elements are text; a third is skipped here and reported at the
        // closing bracket.
        return elements_ < 2 ? Slot::Text : Slot::Skip;
    }

    std::string* text_target() {
        switch (slot()) {
            case Slot::Body:
                return &body_string_;
            case Slot::Skip:
                return nullptr;
            case Slot::Text:
                break;
        }
        if (open_.front() == '{') return pending_ == Field::Path ? &params_.path : &params_.arg;
        return elements_ == 0 ? &params_.path : &params_.arg;
    }

    // A value directly inside the top-level container is complete.
    void value_done() {
        // Values inside nested containers are not counted. A nested container calls this once it
        // has closed, so it counts as one value.
        if (open_.size() != 1) return;
        if (open_.front() == '{') {
            pending_ = Field::None;
        } else {
            ++elements_;
        }
    }

    // json::error::exception only marks that the handler stopped the parser. The message lives in
    // fault_, which parse_start_params checks before ec.
    bool fail(Fault fault, json::error_code& ec) {
        fault_ = std::move(fault);
        ec = json::error::exception;
        return false;
    }

    bool on_container_begin(char kind, const char* what, json::error_code& ec) {
        last_ = Event::Container;
        const Slot where = slot();
        if (where == Slot::Body) {
            open_.push_back(kind);
            return true;
        }
        // A container where path or arg is expected fails before it is entered, so the position
        // stays at its bracket.
        if (where == Slot::Text) {
            return fail(
                {std::string("invalid type: ") + what + ", expected a string", Anchor::Stop}, ec);
        }
        open_.push_back(kind);
        return true;
    }

    bool on_container_end(std::size_t elements, json::error_code& ec) {
        last_ = Event::Container;
        const char kind = open_.back();
        open_.pop_back();
        // A container that closes inside the top level is one completed value of its parent.
        if (!open_.empty()) {
            value_done();
            return true;
        }
        if (kind == '[') {
            // Exactly two elements are required: ["a"] gives invalid length 1, expected struct
            // StartParams with 2 elements.
            if (elements == 2) return true;
            return fail({"invalid length " + std::to_string(elements) +
                             ", expected struct StartParams with 2 elements",
                         Anchor::AfterStop},
                        ec);
        }
        // Missing fields are noticed only at the closing brace, path before arg, so {} reports
        // path.
        if (!have_path_) return fail({"missing field `path`", Anchor::AfterStop}, ec);
        if (!have_arg_) return fail({"missing field `arg`", Anchor::AfterStop}, ec);
        return true;
    }

    bool on_number(std::string description, json::string_view final_part, json::error_code& ec) {
        last_ = Event::Number;
        const std::string text = number_ + std::string(final_part);
        number_.clear();
        const char* end = final_part.data() + final_part.size();
        // number_end_ is set only when the final part ends within body_; otherwise it keeps its
        // last value.
        if (end >= body_.data() && end <= body_.data() + body_.size()) {
            number_end_ = static_cast<std::size_t>(end - body_.data());
            // A number may not have leading zeros: "01" is one bad number, not 0 and then 1.
            if ((text == "0" || text == "-0") && number_end_ < body_.size() &&
                is_digit(body_[number_end_])) {
                return fail({"invalid number", Anchor::AfterStop}, ec);
            }
        }
        // A number in a skipped place is ignored. In the document itself or in a text field it is
        // a type fault placed at the parser's stop, just after the number.
        if (slot() == Slot::Skip) {
            value_done();
            return true;
        }
        const char* expected =
            slot() == Slot::Body ? "expected struct StartParams" : "expected a string";
        return fail({"invalid type: " + description + ", " + expected, Anchor::Stop}, ec);
    }

    bool on_literal(const char* description, std::size_t length, json::error_code& ec) {
        last_ = Event::Literal;
        // Like numbers, literals are ignored where skipped and are type faults elsewhere, placed
        // after their last letter.
        if (slot() == Slot::Skip) {
            value_done();
            return true;
        }
        const char* expected =
            slot() == Slot::Body ? "expected struct StartParams" : "expected a string";
        return fail({std::string("invalid type: ") + description + ", " + expected,
                     Anchor::AfterLiteral, length},
                    ec);
    }

    std::string describe_end_of_input() const;

    std::string_view body_;
    std::vector<char> open_;  // the containers entered and not yet left, '{' or '['
    // The field chosen by the last top-level key; it is reset once that key's value is done.
    Field pending_ = Field::None;
    bool have_path_ = false;
    bool have_arg_ = false;
    // The number of completed values in a top-level array, which selects path, then arg, then
    // skipping.
    std::size_t elements_ = 0;
    std::string key_;  // the first bytes of the current key: enough to tell "path" and "arg"
    std::string number_;
    // The text of a document that is a bare string, kept so the fault message can quote it.
    std::string body_string_;
    StartParams params_;
    // True from the first piece of a string or key until its end, to tell an input that ends
    // inside one.
    bool in_string_ = false;
    Event last_ = Event::None;
    // The offset just after the last number read from body_, or the largest size_t when none was
    // read. It is compared with end positions to tell whether a number was complete.
    std::size_t number_end_ = static_cast<std::size_t>(-1);
    std::optional<Fault> fault_;
};

std::string StartParamsHandler::describe_end_of_input() const {
    // Trailing white space is ignored; the description depends on the last other byte and the last
    // event.
    std::size_t end = body_.size();
    while (end > 0 && is_json_space(body_[end - 1])) --end;
    const char last = end > 0 ? body_[end - 1] : '\0';
    // A backslash last, or a quote that closed no string or key, means a string was still open:
    // the body made of one quote ends inside a string.
    if (in_string_ || last == '\\' ||
        (last == '"' && last_ != Event::String && last_ != Event::Key)) {
        return "EOF while parsing a string";
    }
    // Nothing but space, or a colon or comma last, means a value was still due; for example
    // {"path": ends while parsing a value.
    if (end == 0 || last == ':' || last == ',') return "EOF while parsing a value";
    const bool inside_word =
        std::string_view("+-.0123456789abcdefghijklmnopqrstuvwxyzE").find(last) !=
        std::string_view::npos;
    const bool word_done =
        last_ == Event::Literal || (last_ == Event::Number && number_end_ == end);
    // A cut-off word is a value: [1 reports the list because the number was complete, while [tr
    // reports a value.
    if (open_.empty() || (inside_word && !word_done)) return "EOF while parsing a value";
    return open_.back() == '{' ? "EOF while parsing an object" : "EOF while parsing a list";
}

std::string StartParamsHandler::describe_syntax_fault(json::error_code ec, std::size_t stop) const {
    // For an input cut short, the byte at the stop may lie past the end, so the open containers
    // decide instead.
    if (ec == json::error::incomplete || stop >= body_.size()) return describe_end_of_input();
    if (ec == json::error::too_deep) return "recursion limit exceeded";
    if (ec == json::error::exponent_overflow) return "number out of range";
    if (ec == json::error::expected_hex_digit) return "invalid escape";
    if (ec == json::error::illegal_leading_surrogate ||
        ec == json::error::illegal_trailing_surrogate || ec == json::error::expected_utf16_escape) {
        return "lone surrogate in hex escape";
    }

    // From here on stop lies inside the body.
    const char c = body_[stop];
    std::size_t before = stop;
    while (before > 0 && is_json_space(body_[before - 1])) --before;
    const char prev = before > 0 ? body_[before - 1] : '\0';

    // Such bytes are allowed in strings only; where a value would begin there is none.
    const auto byte = static_cast<unsigned char>(c);
    // A control or non-ASCII byte right where a value could begin is a missing value. After other
    // text it can only be inside a string being read.
    if (byte < 0x20 || byte >= 0x80) {
        // With nothing before it, the stop is treated as following an opening brace.
        const char just_before = stop > 0 ? body_[stop - 1] : '{';
        if (std::string_view("{[,: \t\r\n").find(just_before) != std::string_view::npos) {
            return "expected value";
        }
        return byte < 0x20 ? "control character (\\u0000-\\u001F) found while parsing a string"
                           : "invalid unicode code point";
    }
    // A stop right after a backslash means the letter after it is no escape.
    if (stop > 0 && body_[stop - 1] == '\\') return "invalid escape";
    if (stop >= 6 && body_[stop - 6] == '\\' && body_[stop - 5] == 'u') {
        return "lone surrogate in hex escape";
    }
    const bool after_number_text =
        std::string_view("0123456789.eE+-").find(prev) != std::string_view::npos && prev != '\0';
    const bool number_done = last_ == Event::Number && number_end_ == before;
    // Number text directly before the stop, with no space and no completed number there, means the
    // number itself is bad, as in 1.x.
    if (after_number_text && last_ != Event::Literal && !number_done && before == stop) {
        return "invalid number";
    }
    // A comma before a closing bracket, as in [1,] or {"a":1,}, is a trailing comma.
    if (prev == ',' && (c == ']' || c == '}')) return "trailing comma";
    if (open_.empty()) return "expected value";
    if (open_.back() == '{') {
        // A key must be followed by a colon: {"a" 1 gives expected `:`.
        if (last_ == Event::Key && prev != ':') return "expected `:`";
        if (prev == '{' || prev == ',') return "key must be a string";
        if (prev == ':') return "expected value";
        return "expected `,` or `}`";
    }
    if (prev == '[' || prev == ',') return "expected value";
    return "expected `,` or `]`";
}

// The fault and the line and column of the reader after it has read body[0, index).
boost::system::result<StartParams, std::string> fault_at(std::string message, std::string_view body,
                                                         std::size_t index) {
    const std::string_view read = body.substr(0, index);
    const std::size_t last_break = read.rfind('\n');
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    std::size_t line = 1;
    for (const char c : read) line += c == '\n' ? 1 : 0;
    message +=
        " at line " + std::to_string(line) + " column " + std::to_string(read.size() - line_start);
    return {boost::system::in_place_error, std::move(message)};
}

// A misspelt literal: the parser stops at its first letter or at the first wrong byte; the reader
// has read up to the first wrong byte.
std::optional<std::size_t> misspelt_literal_end(std::string_view body, std::size_t stop) {
    // Walks back over lowercase letters to the start of the word, then compares the word with the
    // literal its first letter names. The result is just past the first differing byte: for trux
    // at offset 1 the x differs at offset 4, so 5 is returned.
    const auto is_letter = [](char c) { return c >= 'a' && c <= 'z'; };
    std::size_t start = stop;
    while (start > 0 && is_letter(body[start - 1])) --start;
    // The stop is neither inside nor at the start of a lowercase word, so no literal was misspelt.
    if (start == stop && !is_letter(body[stop])) return std::nullopt;
    const std::string_view literal = body[start] == 't'   ? "true"
                                     : body[start] == 'f' ? "false"
                                     : body[start] == 'n' ? "null"
                                                          : "";
    // A word starting with another letter has nothing to compare. A word that agrees as far as
    // both go, such as tr at the end of the body, is cut short rather than misspelt.
    for (std::size_t i = 0; i < literal.size() && start + i < body.size(); ++i) {
        if (body[start + i] != literal[i]) return start + i + 1;
    }
    return std::nullopt;
}

}  // namespace

boost::system::result<StartParams, std::string> parse_start_params(std::string_view body) {
    json::parse_options options;
    options.max_depth = MAX_NESTING;
    json::basic_parser<StartParamsHandler> parser(options, body);
    json::error_code ec;
    // The whole body goes in one call with more set to false, so an unfinished document is an
    // error rather than a wait for more input. stop is the offset where parsing ended.
    const std::size_t stop = parser.write_some(false, body.data(), body.size(), ec);
    const StartParamsHandler& handler = parser.handler();

    // A handler fault takes precedence; the parser's own ec then only says it was stopped.
    if (const auto& fault = handler.fault()) {
        std::size_t index = stop;
        switch (fault->anchor) {
            case Anchor::Stop:
                break;
            case Anchor::AfterStop:
                index = stop + 1;
                break;
            case Anchor::AfterLiteral:
                index = stop + fault->literal_length;
                break;
            case Anchor::AfterStopSpace:
                index = stop + 1;
                while (index < body.size() && is_json_space(body[index])) ++index;
                break;
        }
        return fault_at(fault->message, body, index);
    }
    if (ec) {
        // An input cut short is placed at its very end.
        if (ec == json::error::incomplete || stop >= body.size()) {
            return fault_at(handler.describe_syntax_fault(ec, stop), body, body.size());
        }
        // A misspelt literal is placed just after its first wrong letter.
        if (const auto end = misspelt_literal_end(body, stop); end && ec == json::error::syntax) {
            return fault_at("expected ident", body, *end);
        }
        // Any other syntax fault is placed just past the byte the parser stopped at.
        return fault_at(handler.describe_syntax_fault(ec, stop), body, stop + 1);
    }
    // A complete value with more bytes after it is placed just past the first byte the parser did
    // not take.
    if (stop < body.size()) return fault_at("trailing characters", body, stop + 1);
    return parser.handler().take_params();
}

}  // namespace orvanta
