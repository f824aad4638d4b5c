/*
 * Turns the option table into four texts: the usage line, the --help text, the manual page with
 * its options filled in, and a bash completion script. The functions return strings and print
 * nothing. Help, page and completion walk the table through DocumentedOptions, which adds --help
 * and --version; the usage line reads CmpOptions directly and so leaves these two out. Each format
 * builds an option's heading with a helper of its own, and prose is broken by Wrapped or marked up
 * by RoffParagraph.
 */
#include "cli/zorvcmp_docs.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "cli/zorvcmp.h"

namespace zv {

namespace {

constexpr std::size_t kColumns = 80;
// Where the help's descriptions start: two blanks, the option, its argument.
constexpr std::size_t kHelpIndent = 31;

// The table and the two options that answer alone.
std::vector<CmpOption> DocumentedOptions() {
    // A copy, since CmpOptions returns a reference and the two rows added below must not end up in
    // the shared table.
    std::vector<CmpOption> rows = CmpOptions();
    rows.push_back(
        {0, "help", nullptr, "show this help and exit", {}, "Show the options and exit."});
    rows.push_back(
        {0, "version", nullptr, "show the version and exit", {}, "Show the version and exit."});
    return rows;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text for roff: a backslash is \e, a hyphen in an option is \-, and a
// line never starts with a control character.
std::string Roff(std::string_view text, bool option) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && option)
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// The manual's markup: `bold` and <italic>.
std::string RoffParagraph(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char open = text[i];
        const char close = open == '`' ? '`' : open == '<' ? '>' : 0;
        const std::size_t end = close ? text.find(close, i + 1) : std::string_view::npos;
        // An opening mark without its closing one is plain text. The search for the next mark
        // starts at i + 1, so the mark itself is written and each round moves on. With no further
        // mark, next - i is huge and substr stops at the end of the text.
        if (end == std::string_view::npos) {
            const std::size_t next = text.find_first_of("`<", i + 1);
            out += Roff(text.substr(i, next - i), false);
            i = next == std::string_view::npos ? text.size() : next;
            continue;
        }
        const std::string_view inner = text.substr(i + 1, end - i - 1);
        // Marks do not nest: the inner text goes straight to Roff. Only bold text gets its hyphens
        // escaped, so a bold -K becomes \fB\-K\fR.
        out += open == '`' ? "\\fB" + Roff(inner, true) + "\\fR"
                           : "\\fI" + Roff(inner, false) + "\\fR";
        i = end + 1;
    }
    // A line opening with a dot or an apostrophe would be read as a roff request, so the
    // zero-width \& goes before it.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

std::string HelpHead(const CmpOption& o) {
    // Four blanks stand in for a missing letter, as wide as "-K, ", so that the long names line
    // up.
    std::string head = o.letter ? std::string("-") + o.letter + ", " : std::string("    ");
    head += std::string("--") + o.longName;
    if (o.argument) head += std::string(" ") + o.argument;
    return head;
}

std::string ManHead(const CmpOption& o) {
    std::string head;
    if (o.letter) head += "\\fB\\-" + std::string(1, o.letter) + "\\fR, ";
    head += "\\fB\\-\\-" + Roff(o.longName, true) + "\\fR";
    if (o.argument) head += " \\fI" + Lower(o.argument) + "\\fR";
    return head;
}

// The words a shell quotes as one list.
std::string Words(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

std::string CaseLabel(const CmpOption& o) {
    std::string label = o.letter ? std::string("-") + o.letter + " | " : "";
    return label + "--" + o.longName;
}

}  // namespace

std::string Wrapped(std::string_view text, std::size_t width, std::size_t indent) {
    std::string out;
    std::size_t column = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        // With width 80 and column 75, a word of four characters still fits (75 + 1 + 4 = 80) and
        // one of five goes to the next line. The word that opens a line is never moved, however
        // long, since column is not past indent there.
        if (column > indent && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
        } else if (column > 0 && !(column == indent && out.back() == ' ')) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

std::string CmpUsageText() {
    std::string letters;
    std::string withArgs;
    for (const CmpOption& o : CmpOptions()) {
        if (!o.letter) continue;
        if (o.argument)
            withArgs += std::string(" [-") + o.letter + " " + o.argument + "]";
        else
            letters += o.letter;
    }
    // 15 is the length of "usage: zorvcmp ", so continued lines start under the first bracket.
    return Wrapped("usage: zorvcmp [-" + letters + "]" + withArgs + " [--json] LEFT [RIGHT]",
                   kColumns, 15) +
           "\n";
}

std::string CmpHelpText() {
    std::string text = CmpUsageText();
    for (const CmpOption& o : DocumentedOptions()) {
        std::string head = "  " + HelpHead(o);
        // At least one blank must part heading and description: a heading of 30 characters is
        // padded to 31, while one of 31 puts its description on the next line.
        if (head.size() + 1 > kHelpIndent) {
            text += head + "\n" + std::string(kHelpIndent, ' ');
        } else {
            head.resize(kHelpIndent, ' ');
            text += head;
        }
        // The description in its own column, each line break going on there.
        const std::string description = Wrapped(o.help, kColumns - kHelpIndent, 0);
        // The text was wrapped to 49 columns (80 - 31) without an indent, so the blanks added
        // after each line break bring it to 80 at most.
        for (char c : description) {
            text += c;
            if (c == '\n') text.append(kHelpIndent, ' ');
        }
        text += "\n";
    }
    text += Wrapped(
                "LEFT and RIGHT are directories or snapshot files. RIGHT is required unless "
                "-1 is given.",
                kColumns, 0) +
            "\n";
    text += Wrapped(
                "Exit status: 0 all shown rows alike, 1 a shown row differs, 2 usage error "
                "or an error was reported.",
                kColumns, 0) +
            "\n";
    return text;
}

std::string CmpManualPage(std::string_view page) {
    std::string options;
    for (const CmpOption& o : DocumentedOptions()) {
        options += ".TP\n" + ManHead(o) + "\n" + RoffParagraph(o.manual ? o.manual : o.help) + "\n";
    }
    std::string out(page);
    const std::string mark = "@OPTIONS@\n";
    // The mark includes its line end, as each entry brings its own; a page without the mark comes
    // out with no options.
    if (const std::size_t at = out.find(mark); at != std::string::npos)
        out.replace(at, mark.size(), options);
    // Runs after the options are in, so the mark is replaced in their texts too. Each search
    // starts from the beginning, which ends only because the version does not contain the mark; 9
    // is the mark's length.
    for (std::size_t at; (at = out.find("@VERSION@")) != std::string::npos;)
        out.replace(at, 9, ZORV_VERSION);
    return out;
}

std::string CmpBashCompletion() {
    std::vector<std::string> files;
    std::vector<std::string> free;
    std::vector<std::string> words;
    std::string valued;
    for (const CmpOption& o : DocumentedOptions()) {
        if (o.letter) words.push_back(std::string("-") + o.letter);
        if (!o.argument) continue;
        if (o.values) {
            // Values such as 4210:L hold a colon, at which bash would split the word. The script's
            // "-n :" keeps it whole, and __ltrim_colon_completions cuts the part already typed up
            // to the colon from the replies. The list stands in single quotes, so no value may
            // contain one.
            valued += "        " + CaseLabel(o) + ")\n            COMPREPLY=($(compgen -W '" +
                      Words(o.values()) +
                      "' -- \"$cur\"))\n"
                      "            __ltrim_colon_completions \"$cur\"\n            return\n"
                      "            ;;\n";
        } else {
            const std::string name = o.argument;
            // The size is tested first because size() - 4 would wrap around for a shorter name.
            const bool file = name.size() >= 4 && name.compare(name.size() - 4, 4, "FILE") == 0;
            (file ? files : free).push_back(CaseLabel(o));
        }
    }
    for (const CmpOption& o : DocumentedOptions()) words.push_back(std::string("--") + o.longName);
    auto joined = [](const std::vector<std::string>& labels) {
        std::string out;
        for (const std::string& l : labels) out += (out.empty() ? "" : " | ") + l;
        return out;
    };
    std::string script =
        "# bash completion for zorvcmp (made from zorvcmp's option table by the build)\n"
        "_zorvcmp() {\n"
        "    local cur prev words cword split\n"
        "    _init_completion -s -n : || return\n"
        "    case $prev in\n";
    // A case branch without a pattern is a syntax error in bash, so an empty list gets no branch.
    if (!files.empty())
        script += "        " + joined(files) +
                  ")\n            _filedir\n            return\n            ;;\n";
    if (!free.empty())
        script += "        " + joined(free) + ")\n            return\n            ;;\n";
    script += valued;
    script +=
        "    esac\n"
        "    $split && return\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W '" +
        Words(words) +
        "' -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    _filedir\n"
        "}\n"
        "complete -F _zorvcmp zorvcmp\n";
    return script;
}

}  // namespace zv
