#include "html_content.hpp"

#include <cstring>

namespace dorvane {

size_t CommentEnds::end_of(size_t opener) {
    size_t k = opener + 4;
    if (k < end_ && text_[k] == '>') return k + 1;
    if (k + 1 < end_ && text_[k] == '-' && text_[k + 1] == '>') return k + 2;
    size_t closer = closers_.next(k);
    if (closer == npos) {
        size_t bang_closer = bang_closers_.next(k);
        return bang_closer == npos ? npos : bang_closer + 4;
    }
    // A "--!>" that ends the comment first starts before the "-->": only the comment itself is
    // searched for one (the pair cannot overlap).
    const void* bang = memmem(text_ + k, closer + 3 - k, "--!>", 4);
    if (bang == nullptr) return closer + 3;
    return static_cast<size_t>(static_cast<const char*>(bang) - text_) + 4;
}

size_t ClosingTagFinder::next(size_t from) {
    if (answer_.answers(from)) return answer_.found;
    answer_ = {from, npos};
    for (size_t k = from; k < end_;) {
        // memchr for "<" and a look at the bytes after it beats memmem for "</".
        const void* hit = std::memchr(text_ + k, '<', end_ - k);
        if (hit == nullptr) break;
        size_t opener = static_cast<size_t>(static_cast<const char*>(hit) - text_);
        if (names_tag(text_ + opener, end_ - opener, name_, true)) {
            answer_.found = opener;
            break;
        }
        k = opener + 1;
    }
    return answer_.found;
}

namespace {

// The script data states that decide whether a "</script" ends the script: after "<!--" the
// text is escaped, and an escaped "<script" opens a double-escaped stretch; "-->" returns to
// plain script data from either.
enum class ScriptState { data, escaped, double_escaped };

// Past the run of dashes at K: a run of two or more followed by ">" ends any escape.
size_t after_dashes(const char* text, size_t k, size_t end, ScriptState* state) {
    size_t run = k;
    while (run < end && text[run] == '-')
        ++run;
    if (run - k >= 2 && run < end && text[run] == '>') {
        *state = ScriptState::data;
        return run + 1;
    }
    return run;
}

// Plain script data changes state only at "<" (escaped text at "-" as well): memchr finds it
// fastest.
size_t next_opener(const char* text, size_t k, size_t end) {
    const void* hit = std::memchr(text + k, '<', end - k);
    return hit == nullptr ? end : static_cast<size_t>(static_cast<const char*>(hit) - text);
}

}  // namespace

size_t script_text_end(const char* text, size_t from, size_t end) {
    constexpr std::string_view kScript = "script";
    ScriptState state = ScriptState::data;
    for (size_t k = from; k < end;) {
        k = state == ScriptState::data ? next_opener(text, k, end)
                                       : find_any<'<', '-'>(text, k, end);
        if (k >= end) break;
        if (text[k] == '-') {
            k = after_dashes(text, k, end, &state);
        } else if (names_tag(text + k, end - k, kScript, true)) {
            if (state != ScriptState::double_escaped) return k;
            state = ScriptState::escaped;
            k += 2 + kScript.size();
        } else if (state == ScriptState::data && starts_with(text + k, end - k, "<!--")) {
            state = ScriptState::escaped;
            k += 2;  // its dashes count: "<!-->" is escaped and unescaped at once
        } else if (state == ScriptState::escaped && names_tag(text + k, end - k, kScript, false)) {
            state = ScriptState::double_escaped;
            k += 1 + kScript.size();
        } else {
            ++k;
        }
    }
    return npos;
}

}  // namespace dorvane
