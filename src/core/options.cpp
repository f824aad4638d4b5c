/*
 * Splits a command line into option letters and plain words, one item for each call of Next(). The
 * place is kept between calls as a word index and a position inside that word, where 0 means the
 * word is not yet begun. Next() walks the words from index 1, asks LetterKind() how to treat a
 * letter and has Message() report the bad ones. Callers repeat Next() until it answers End; calls
 * after that answer End again.
 */
#include "core/options.h"

#include <utility>

namespace zv {

OptionParser::OptionParser(std::vector<std::string> words, std::string optionString)
    : words_(std::move(words)), optionString_(std::move(optionString)) {}

OptionParser::OptionParser(int argc, const char* const* argv, std::string optionString)
    : optionString_(std::move(optionString)) {
    // A null entry becomes an empty word, so word indices still match argv.
    for (int i = 0; i < argc; ++i) words_.emplace_back(argv[i] ? argv[i] : "");
}

int OptionParser::LetterKind(char c) const {
    // The colon is the option string's own marker, so "-:" is illegal even when the string
    // contains one.
    if (c == ':' || c == '\0') return 0;
    std::size_t at = optionString_.find(c);
    if (at == std::string::npos) return 0;
    // With "ab:", 'a' gives 1 and 'b' gives 2.
    return at + 1 < optionString_.size() && optionString_[at + 1] == ':' ? 2 : 1;
}

void OptionParser::Message(const char* format, char letter) const {
    if (!errorMessages_) return;
    std::FILE* out = errorStream_ ? errorStream_ : stderr;
    std::fprintf(out, format, words_.empty() ? "" : words_[0].c_str(), letter);
    std::fflush(out);
}

ParsedOption OptionParser::Next() {
    ParsedOption out;
    const int count = static_cast<int>(words_.size());
    for (;;) {
        if (next_ >= count) {
            out.kind = ParsedOption::Kind::End;
            return out;
        }
        const std::string& w = words_[next_];
        if (pos_ == 0) {
            // A fresh word: options only while option processing goes on, and
            // only from "-" followed by something (a lone "-" is a word).
            if (endIndex_ != 0 || w.size() < 2 || w[0] != '-') {
                lastIndex_ = next_++;
                out.kind = ParsedOption::Kind::Word;
                out.word = w;
                out.wordIndex = lastIndex_;
                return out;
            }
            pos_ = 1;
        }
        if (pos_ >= w.size()) {
            pos_ = 0;
            ++next_;
            continue;
        }
        const char c = w[pos_];
        // next_ starts at 1, so a stored index is never 0 and endIndex_ != 0 can mean "ended". In
        // "-a-b" the 'a' is returned first, then the second '-' ends the options.
        if (c == '-' || c == '/') {
            // Ends option processing; the rest of this word is dropped.
            endIndex_ = next_;
            pos_ = 0;
            ++next_;
            continue;
        }
        const int here = next_;
        out.kind = ParsedOption::Kind::Letter;
        out.letter = c;
        out.wordIndex = here;
        lastIndex_ = here;
        switch (LetterKind(c)) {
            case 0:
                Message("%s: illegal option -- %c\n", c);
                out.illegal = true;
                pos_ = 0;
                ++next_;
                return out;
            case 1:
                ++pos_;
                if (pos_ >= w.size()) {
                    pos_ = 0;
                    ++next_;
                }
                return out;
            default:
                if (pos_ + 1 < w.size()) {
                    out.argument = w.substr(pos_ + 1);
                    pos_ = 0;
                    ++next_;
                    return out;
                }
                pos_ = 0;
                ++next_;
                // An empty word is accepted as the argument. A lone "-" is not, and comes back as
                // a Word from the next call.
                if (next_ < count && !(words_[next_].size() > 0 && words_[next_][0] == '-')) {
                    out.argument = words_[next_];
                    lastIndex_ = next_++;
                    return out;
                }
                Message("%s: option requires an argument -- %c\n", c);
                out.missingArgument = true;
                return out;
        }
    }
}

}  // namespace zv
