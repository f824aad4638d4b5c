#pragma once

// A getopt-like command-line parser. Options are letters introduced by "-"
// (a word beginning with "/" is an absolute path, never a group of
// letters). Letters may be grouped ("-ar"); a letter followed by ':' in the
// option string takes an argument from the rest of its word, else from the
// next word unless that one begins with "-". A "-" or "/" in the place of a
// letter ends option processing ("--"): the rest of that word is ignored
// and every later word is a non-option word. Non-option words come back in
// their place among the options.
//
// A letter the option string lacks is reported ("%s: illegal option -- %c")
// and still returned, flagged, so the caller may act on it; the rest of its
// word is dropped. A missing argument is reported ("%s: option requires an
// argument -- %c") and the letter returned with an empty argument.
//
// Every parser object starts fresh; its state is its own.

#include <cstdio>
#include <string>
#include <vector>

namespace zv {

struct ParsedOption {
    enum class Kind {
        Letter,  // an option letter (see `letter`, `argument`)
        Word,    // the end marker with a non-option word (see `word`)
        End,     // the end marker without a word: the command line is exhausted
    };
    Kind kind = Kind::End;
    char letter = 0;
    std::string argument;          // argument of an option that takes one (may be empty)
    bool illegal = false;          // the letter is not in the option string
    bool missingArgument = false;  // the option takes an argument and none was given
    std::string word;              // the non-option word
    int wordIndex = 0;             // index of the word the item came from
};

class OptionParser {
public:
    // words[0] is the program's path, named in the messages.
    OptionParser(std::vector<std::string> words, std::string optionString);
    OptionParser(int argc, const char* const* argv, std::string optionString);

    // The parser's messages go to standard error unless turned off or redirected.
    void SetErrorMessages(bool on) { errorMessages_ = on; }
    void SetErrorStream(std::FILE* stream) { errorStream_ = stream; }

    ParsedOption Next();

    // Index of the word that ended option processing, 0 while options are still read.
    int EndOfOptionsIndex() const { return endIndex_; }

private:
    // 0: not in the option string; 1: a plain letter; 2: takes an argument.
    int LetterKind(char c) const;
    void Message(const char* format, char letter) const;

    std::vector<std::string> words_;
    std::string optionString_;
    bool errorMessages_ = true;
    std::FILE* errorStream_ = nullptr;
    int next_ = 1;         // next word to look at
    std::size_t pos_ = 0;  // position inside words_[next_] while reading grouped letters
    int endIndex_ = 0;     // word that ended option processing
    int lastIndex_ = 0;    // last word returned
};

}  // namespace zv
