// minify_js_tokens: one pass over a script that removes comments and collapses whitespace and
// changes nothing else. Every token is copied byte for byte; only the gaps between tokens are
// rewritten, to nothing, one space or one line feed. Two things decide each gap:
//   - a gap that held a line terminator keeps one line feed unless no semicolon can be
//     inserted there (the line-break rule);
//   - any other gap disappears unless its two neighbours would read as another token (the
//     joining rule).
// Tokenizing a script needs one fact the bytes do not give: whether a "/" divides or opens a
// regular expression. The pass knows it from the previous significant token, a stack of the
// open brackets (what each "(" and "{" belongs to) and the kind of the enclosing function. When
// that knowledge runs out (an ambiguous yield or await, a "}" of unknown kind, a full stack, a
// byte that starts no token), the pass copies the rest of the script unchanged.
#include <cstring>

#include "js_joins.hpp"
#include "js_lexemes.hpp"
#include "js_runs.hpp"
#include "js_words.hpp"
#include "minify.h"
#include "text.hpp"

namespace dorvane::js {
namespace {

// What the previous significant token lets come next.
enum class After : unsigned char {
    statement,   // a statement may start: "/" opens a regex, "{" a block
    expression,  // an operand must follow: "/" opens a regex, "{" an object literal
    operand,     // an operand ended: "/" divides
    member,      // after "." or "?.": a property name follows
    binding,     // after "function" or "class": a plain name may follow
    key,         // in an object literal or class body, before a property key or a modifier
    key_done,    // a property key ended
    doubtful,    // after a yield or await that may be a name, or a "}" of unknown kind
};

// Whether yield or await is a keyword in the current function.
enum class Tri : unsigned char { no, yes, unknown };

// What an open bracket belongs to.
enum class Frame : unsigned char {
    paren,
    control_head,  // the head of if, while, for, with, switch or catch
    for_head,
    params,         // a function's parameters
    method_params,  // a method's parameters
    bracket,
    computed_key,  // "[...]" as a property key
    block,
    object,
    class_decl,
    class_expr,
    decl_body,  // the body of a function declaration
    expr_body,  // the body of a function expression
    method_body,
    arrow_body,
    static_block,
    unknown_block,  // a "{" whose "}" may end a statement or an expression
    substitution,   // "${" in a template
};

struct Scope {
    Frame frame;
    Tri yield;
    Tri await;
    bool strict;                 // class bodies and modules
    unsigned char conditionals;  // "?" still waiting for their ":"
    Frame pending_class;         // class_decl or class_expr: the class whose body comes next
    bool class_pending;
    bool star;  // a "*" stands before the current member's key
    // For params frames: the body that follows the ")".
    Frame body;
    Tri body_yield;
    Tri body_await;
};

// Facts about the previous token that last one token only.
struct Pending {
    bool head = false;  // after if, while, for, with, switch or catch
    bool for_head = false;
    bool function = false;  // after "function" (and its "*" and name)
    bool generator = false;
    Frame function_body = Frame::decl_body;
    bool async_function = false;
    bool body = false;  // after a parameter list's ")"
    Frame body_frame = Frame::decl_body;
    Tri body_yield = Tri::no;
    Tri body_await = Tri::no;
    bool arrow = false;           // after "=>"
    bool export_default = false;  // after "export default"
    bool restricted = false;      // after return, throw, break, continue or the keyword yield
    Frame async_position = Frame::expr_body;  // after "async": where a function would stand
};

// The kind of the previous token, for the two gap rules.
enum class Kind : unsigned char {
    none,
    hashbang,
    word,
    number,
    string,
    template_end,
    template_open,
    regex,
    punctuator,
};

constexpr Pending kNothingPending{};

// The joining rules that hold after each kind of token (none and hashbang: no gap is joined).
constexpr unsigned char kJoinsAfter[] = {
    0,
    0,
    kJoinAlways | kJoinEscape,
    kJoinAlways | kJoinEscape | kJoinWordAfter | kJoinNumber | kJoinSigned,
    kJoinAlways | kJoinEscape,
    kJoinAlways | kJoinEscape,
    kJoinAlways | kJoinEscape,
    kJoinAlways | kJoinEscape | kJoinWordAfter | kJoinOperator | kJoinComment,
    kJoinAlways | kJoinEscape | kJoinOperator | kJoinComment,
};
static_assert(sizeof kJoinsAfter == static_cast<size_t>(Kind::punctuator) + 1);

constexpr size_t kMaxDepth = 512;

class Pass {
  public:
    Pass(const char* src, char* dst, size_t n, Goal goal)
        : src_(src), dst_(dst), n_(n), goal_(goal), runs_(src, n) {
        Tri module = goal == Goal::module ? Tri::yes : Tri::no;
        stack_[0] = Scope{
            Frame::block, module,  module, goal == Goal::module, 0, Frame::class_decl, false, false,
            Frame::block, Tri::no, Tri::no};
    }

    size_t run();

  private:
    size_t copy_prologue();
    size_t finish_verbatim(size_t from, size_t out);
    Gap next_gap(size_t k);
    bool may_continue_gap(size_t k, bool at_line_start) const;
    void write_gap(size_t gap_start, const Gap& gap);
    bool no_break_after() const;
    bool no_break_before(size_t k) const;
    bool would_join(size_t k) const;
    [[gnu::always_inline]] void emit(size_t start, size_t end, Kind kind);
    bool token(size_t k);
    bool any_token(size_t k, const Pending& was);
    bool common_token(size_t k);
    bool common_name(size_t k, Word before);
    bool common_operator(size_t k);
    void follow_members(size_t k);
    // The facts for the next token, to be set.
    Pending& pending() {
        has_pending_ = true;
        return pending_;
    }
    bool in_members() const;
    bool at_key() const;
    bool literal_token(size_t k, size_t end, Kind kind);
    bool name_token(size_t k, Word before, const Pending& was);
    Word word_at(size_t k, size_t end) const;
    void key_word(Word word);
    bool keyword(Word word, Word before, const Pending& was);
    bool contextual_keyword(Word word, Word before, const Pending& was);
    bool of_is_keyword(Word before) const;
    void enter_concise_body();
    Frame function_position(const Pending& was) const;
    void start_function(Word before, const Pending& was);
    void start_class(const Pending& was);
    bool slash_token(size_t k);
    bool template_token(size_t k, size_t text_start);
    bool push(Frame frame, Tri yield, Tri await);
    Scope& top() { return stack_[depth_]; }
    const Scope& top() const { return stack_[depth_]; }
    Frame brace_frame(Word before, const Pending& was, Tri& yield, Tri& await);
    bool open_brace(Word before, const Pending& was, size_t k);
    bool close_brace(size_t k);
    bool open_paren(const Pending& was, size_t k);
    bool close_bracket(char c, size_t k);
    bool punctuator_token(size_t k, Word before, const Pending& was);
    bool other_punctuator(const char* p, size_t length, Word before, const Pending& was);

    const char* src_;
    char* dst_;
    size_t n_;
    Goal goal_;
    ScriptRuns runs_;
    size_t out_ = 0;
    size_t pos_ = 0;  // where the token being handled ends
    After after_ = After::statement;
    Kind prev_kind_ = Kind::none;
    size_t prev_start_ = 0;  // the previous token's bytes in the source
    size_t prev_end_ = 0;
    Word prev_word_ = Word::none;
    bool line_break_ = false;  // the gap before the current token held a line terminator
    Pending pending_;
    bool has_pending_ = false;  // pending_ may hold a fact
    Scope stack_[kMaxDepth];
    size_t depth_ = 0;
};

// The byte-order mark and the hashbang line are copied as they are: the mark can decide how a
// browser decodes the file, and the hashbang is not a comment in every host.
size_t Pass::copy_prologue() {
    size_t k = starts_with(src_, n_, "\xEF\xBB\xBF") ? 3 : 0;
    if (starts_with(src_ + k, n_ - k, "#!")) k = scan_hashbang(src_, k, n_);
    std::memcpy(dst_, src_, k);
    out_ = k;
    if (k > 3 || (k > 0 && src_[0] == '#')) prev_kind_ = Kind::hashbang;
    return k;
}

size_t Pass::finish_verbatim(size_t from, size_t out) {
    std::memcpy(dst_ + out, src_ + from, n_ - from);
    out += n_ - from;
    dst_[out] = '\0';
    return out;
}

size_t Pass::run() {
    size_t k = copy_prologue();
    for (;;) {
        Gap gap = next_gap(k);
        if (gap.end == npos) return finish_verbatim(k, out_);
        if (gap.end == n_) break;  // trailing whitespace and comments go
        size_t gap_out = out_;
        line_break_ = gap.has_line_break;
        write_gap(k, gap);
        if (!token(gap.end)) return finish_verbatim(k, gap_out);
        k = pos_;
    }
    dst_[out_] = '\0';
    return out_;
}

// --- The gaps --------------------------------------------------------------------------------

// Most gaps are nothing or whitespace before a byte that starts a token: those need no scan.
Gap Pass::next_gap(size_t k) {
    // (The classifier's bits answer the most frequent question without a look at the byte.)
    bool at_line_start = prev_kind_ == Kind::none;
    if (!at_line_start && runs_.plain_at(k)) return {k, false};
    if (k < n_ && !may_continue_gap(k, at_line_start)) return {k, false};
    bool line_break;
    size_t end = runs_.spacing_end(k, line_break);
    at_line_start |= line_break;
    if (end < n_ && !may_continue_gap(end, at_line_start)) return {end, line_break};
    Gap rest = scan_gap(src_, end, n_, goal_, at_line_start);  // comments, and the rare spaces
    rest.has_line_break |= line_break;
    return rest;
}

// Whether the byte at K may belong to a gap: whitespace, a comment's opener ("-->" only at the
// start of a line) or a byte of a non-ASCII space.
bool Pass::may_continue_gap(size_t k, bool at_line_start) const {
    char c = src_[k];
    if (has_class(c, kPlainByte)) return c == '-' && at_line_start;
    char next = k + 1 < n_ ? src_[k + 1] : '\0';
    if (c == '/') return next == '/' || next == '*';
    if (c == '<') return next == '!';
    return true;
}

void Pass::write_gap(size_t gap_start, const Gap& gap) {
    if (gap.end == gap_start) return;
    // Leading whitespace goes, except before a "#", which would read as a hashbang at the start.
    if (prev_kind_ == Kind::none) {
        if (src_[gap.end] == '#') dst_[out_++] = ' ';
        return;
    }
    if (prev_kind_ == Kind::hashbang) {  // the line that ends a hashbang stays
        dst_[out_++] = '\n';
    } else if (gap.has_line_break && !no_break_after() && !no_break_before(gap.end)) {
        dst_[out_++] = '\n';
    } else if (would_join(gap.end)) {
        dst_[out_++] = ' ';
    }
}

// The line-break rule, left side: after an opening bracket, a separator, "?", ":", ".", "=>",
// "!", "~", "..." or an assignment or binary operator an operand must follow, so no semicolon
// can be inserted. ")", "]", "}", "++" and "--" may end a statement, and "++" and "--" on the
// next line bind to what follows them, so a line break after those stays.
bool Pass::no_break_after() const {
    if (prev_kind_ == Kind::template_open) return true;
    if (prev_kind_ != Kind::punctuator) return false;
    size_t length = prev_end_ - prev_start_;
    const char* p = src_ + prev_start_;
    if (length == 1) return *p != ')' && *p != ']' && *p != '}';
    return !(length == 2 && (p[0] == '+' || p[0] == '-') && p[1] == p[0]);
}

// The line-break rule, right side: no statement starts with ")", "]", "}", ",", ";", ":", "?",
// "." or a binary or assignment operator, so a line break before one never ends a statement.
// Left out: "*", "+", "-" and "/" (they start "++", "--", regexes and generator members),
// "..." and "=>" (no line break may stand before an arrow), and "." before a digit (a number).
bool Pass::no_break_before(size_t k) const {
    char c = src_[k];
    char next = k + 1 < n_ ? src_[k + 1] : '\0';
    switch (c) {
        case ')':
        case ']':
        case '}':
        case ',':
        case ';':
        case ':':
        case '?':
        case '<':
        case '>':
        case '&':
        case '|':
        case '^':
        case '%':
            return true;
        case '.':
            return next != '.' && !is_digit(next);
        case '=':
            return next != '>';
        case '!':
            return next == '=';
        default:
            return false;
    }
}

// The joining rule: one space where the previous token's last byte and the next token's
// first byte would run together into another token. Names, numbers and keywords; a number and
// a "."; a regex and a name (its flags); "." and a digit; and punctuator pairs that begin a
// longer punctuator or a comment ("+ +", "- -", "/ /", "/ *", "< !" and "<! -" for "<!--",
// "- >" for "-->"). "< /" keeps "</script" from appearing where it was not.
bool Pass::would_join(size_t k) const {
    if (never_joins_as_next(src_[k])) return false;  // the last byte written need not be read
    unsigned rules =
        join_rules(dst_[out_ - 1], src_[k]) & kJoinsAfter[static_cast<size_t>(prev_kind_)];
    if ((rules & ~unsigned{kJoinEscape | kJoinComment}) != 0) return true;
    if (rules == 0) return false;
    // "\\u" "{" and "<!" "-": the byte before decides.
    char before = out_ >= 2 ? dst_[out_ - 2] : '\0';
    return before == ((rules & kJoinEscape) != 0 ? '\\' : '<');
}

// --- Tokens ----------------------------------------------------------------------------------

inline void Pass::emit(size_t start, size_t end, Kind kind) {
    // Tokens are short: copy_span moves 32 bytes where both buffers have them to spare.
    // The output never runs ahead of the source (out_ <= start): the source has the less room.
    copy_span(dst_ + out_, src_ + start, end - start, n_ - start);
    out_ += end - start;
    prev_kind_ = kind;
    prev_start_ = start;
    prev_end_ = end;
    pos_ = end;
}

// One token at K. False when the pass cannot go on with certainty.
bool Pass::token(size_t k) {
    if (!has_pending_) return common_token(k);
    Pending was = pending_;
    pending_ = Pending{};
    has_pending_ = false;
    if (line_break_ && was.restricted) after_ = After::statement;
    return any_token(k, was);
}

bool Pass::any_token(size_t k, const Pending& was) {
    Word before = prev_word_;
    prev_word_ = Word::none;
    char c = src_[k];
    if (was.arrow && c != '{') enter_concise_body();
    if (is_digit(c) || (c == '.' && k + 1 < n_ && is_digit(src_[k + 1])))
        return literal_token(k, scan_number(src_, k, n_), Kind::number);
    if (is_word_byte(c)) return name_token(k, before, was);
    if (c == '"' || c == '\'') return literal_token(k, scan_string(src_, k, n_), Kind::string);
    if (c == '`') return template_token(k, k + 1);
    if (c == '/') return slash_token(k);
    if (c == '}') return close_brace(k);
    return punctuator_token(k, before, was);
}

// The tokens most of a script is made of, after a token that left no fact pending: each takes
// the same steps as in token() and the functions it calls, with the tests that the empty facts
// decide left out; any_token() takes the others.
bool Pass::common_token(size_t k) {
    char c = src_[k];
    char next = k + 1 < n_ ? src_[k + 1] : '\0';
    Word before = prev_word_;
    if (is_word_byte(c) && !is_digit(c)) return common_name(k, before);
    switch (c) {
        case '.':
            if (is_digit(next) || next == '.') return any_token(k, kNothingPending);
            after_ = After::member;
            break;
        case ',':
            after_ = top().frame == Frame::object ? After::key : After::expression;
            top().star = false;
            break;
        case ';':
            after_ = in_members() ? After::key : After::statement;
            top().star = false;
            break;
        case '(':
            prev_word_ = Word::none;
            return open_paren(kNothingPending, k);
        case ')':
            if (top().frame == Frame::paren) {  // a group or a call: an operand ends
                after_ = After::operand;
                --depth_;
                break;
            }
            prev_word_ = Word::none;
            return close_bracket(c, k);
        case ']':
            prev_word_ = Word::none;
            return close_bracket(c, k);
        case '{':
            prev_word_ = Word::none;
            return open_brace(before, kNothingPending, k);
        case '}':
            prev_word_ = Word::none;
            return close_brace(k);
        case '"':
        case '\'':
            prev_word_ = Word::none;
            return literal_token(k, scan_string(src_, k, n_), Kind::string);
        case '=':
            if (next == '>') return any_token(k, kNothingPending);
            return common_operator(k);
        case '+':
        case '-':
            if (next == c) return any_token(k, kNothingPending);
            return common_operator(k);
        case '*':
            if (at_key()) return any_token(k, kNothingPending);
            return common_operator(k);
        case '!':
        case '<':
        case '>':
        case '&':
        case '|':
        case '%':
        case '^':
        case '~':
            return common_operator(k);
        case '/':
            prev_word_ = Word::none;
            return slash_token(k);
        case '`':
            prev_word_ = Word::none;
            return template_token(k, k + 1);
        default:
            if (!is_digit(c)) return any_token(k, kNothingPending);
            prev_word_ = Word::none;
            return literal_token(k, scan_number(src_, k, n_), Kind::number);
    }
    prev_word_ = Word::none;
    emit(k, k + 1, Kind::punctuator);
    return true;
}

// A name where no property key stands and no function or class is named.
bool Pass::common_name(size_t k, Word before) {
    if (after_ == After::binding || after_ == After::key || after_ == After::key_done)
        return any_token(k, kNothingPending);
    size_t end = runs_.name_end(k + 1);
    if (end < n_ && is_word_byte(src_[end]) && src_[end] != '#')
        return any_token(k, kNothingPending);
    prev_word_ = Word::none;
    emit(k, end, Kind::word);
    if (after_ == After::member) {
        after_ = After::operand;
    } else {
        Word word = word_at(k, end);
        if (word != Word::none) {  // most names are none, and need no call
            if (!keyword(word, before, kNothingPending)) return false;
            if (after_ != After::operand || has_pending_) return true;
        } else {
            after_ = After::operand;
        }
    }
    follow_members(end);
    return true;
}

// The member accesses that follow an operand at once, "a.b.c": each "." and name is taken here
// as the loop in run() would take it (no gap, no fact pending, the same steps as common_token's),
// without the round through the gap and the dispatch. Anything else is left to that loop.
void Pass::follow_members(size_t k) {
    while (k + 1 < n_ && src_[k] == '.' && has_class(src_[k + 1], kNameByte) &&
           !is_digit(src_[k + 1])) {
        size_t end = runs_.name_end(k + 2);
        if (end < n_ && is_word_byte(src_[end]) && src_[end] != '#') return;  // an escape
        line_break_ = false;
        prev_word_ = Word::none;
        emit(k, k + 1, Kind::punctuator);
        emit(k + 1, end, Kind::word);
        k = end;
    }
}

// An operator that only says that an operand follows.
bool Pass::common_operator(size_t k) {
    prev_word_ = Word::none;
    after_ = After::expression;
    emit(k, scan_punctuator(src_, k, n_), Kind::punctuator);
    return true;
}

bool Pass::in_members() const {
    Frame frame = stack_[depth_].frame;
    return frame == Frame::object || frame == Frame::class_decl || frame == Frame::class_expr;
}

bool Pass::at_key() const {
    return after_ == After::key ||
           (after_ == After::key_done && stack_[depth_].frame != Frame::object);
}

// Strings and numbers: operands, or property keys.
bool Pass::literal_token(size_t k, size_t end, Kind kind) {
    if (end == npos) return false;
    after_ = at_key() ? After::key_done : After::operand;
    emit(k, end, kind);
    return true;
}

// A name: after "." and as a property key it is only a name; elsewhere a keyword may change
// what follows it.
bool Pass::name_token(size_t k, Word before, const Pending& was) {
    size_t end = runs_.name_end(k + 1);
    if (end < n_ && is_word_byte(src_[end]) && src_[end] != '#') {  // an escape or non-ASCII
        end = continue_name(src_, end, n_);
        if (end == npos) return false;
    }
    emit(k, end, Kind::word);
    // After "function" or "class" comes a name, or "extends" of a class without one.
    Word word = after_ == After::member || src_[k] == '#' ? Word::none : word_at(k, end);
    bool binding = after_ == After::binding && word != Word::extends;
    if (after_ == After::member || binding) {
        after_ = After::operand;
        if (was.function) pending() = was;  // the function's name; its "(" comes next
    } else if (at_key()) {
        key_word(word);
    } else {
        return keyword(word, before, was);
    }
    return true;
}

// The word the name from K to END spells.
inline Word Pass::word_at(size_t k, size_t end) const {
    if (end - k < 2) return Word::none;  // a one-letter name, frequent in some scripts
    if (n_ - k >= kWordWidth) return word_of_within(src_ + k, end - k);
    return word_of(src_ + k, end - k);
}

// A property key, or a modifier that comes before one (get, set, static, async, accessor): a
// modifier followed by "(", ":", "=" or the end of the member was the key itself.
void Pass::key_word(Word word) {
    bool modifier = word == Word::modifier || word == Word::static_ || word == Word::async;
    after_ = modifier ? After::key : After::key_done;
    prev_word_ = word;
}

bool Pass::keyword(Word word, Word before, const Pending& was) {
    prev_word_ = word;
    switch (word) {
        case Word::operation:
        case Word::extends:
            after_ = After::expression;
            break;
        case Word::statement:
        case Word::export_:
            after_ = After::statement;
            break;
        case Word::jump:
            after_ = After::statement;
            pending().restricted = true;
            break;
        case Word::return_:
            after_ = After::expression;
            pending().restricted = true;
            break;
        case Word::head:
        case Word::for_head:
            pending().head = true;
            pending().for_head = word == Word::for_head;
            after_ = After::statement;
            break;
        case Word::default_:
            pending().export_default = before == Word::export_;
            after_ = After::expression;
            break;
        case Word::function:
            start_function(before, was);
            break;
        case Word::class_:
            start_class(was);
            break;
        case Word::yield:
        case Word::await:
            return contextual_keyword(word, before, was);
        case Word::of:
            after_ = of_is_keyword(before) ? After::expression : After::operand;
            break;
        case Word::async:
            pending().async_position = function_position(was);
            after_ = After::operand;
            break;
        default:
            after_ = After::operand;
            break;
    }
    return true;
}

// yield is a keyword inside generators and await inside async functions (and everywhere in
// a module); elsewhere they are names. Where the pass does not know the function's kind, the
// next token decides whether that matters: only "/", "++" and "--" read differently after a
// keyword than after a name.
bool Pass::contextual_keyword(Word word, Word before, const Pending& was) {
    if (word == Word::await && was.head && before == Word::for_head) {  // for await (
        pending() = was;
        return true;
    }
    Tri keyword = word == Word::yield ? top().yield : top().await;
    if (keyword == Tri::yes) {
        after_ = After::expression;
        pending().restricted = word == Word::yield;  // no line break between yield and its operand
    } else {
        after_ = keyword == Tri::no ? After::operand : After::doubtful;
    }
    return true;
}

// An arrow's body without braces has no frame of its own and ends where its expression does,
// which the pass does not find: the frame it sits in keeps no certainty about yield and await.
void Pass::enter_concise_body() {
    Scope& scope = top();
    if (!scope.strict) scope.yield = Tri::unknown;
    if (goal_ != Goal::module) scope.await = Tri::unknown;
}

// In a for head, "of" after a complete left-hand side is the keyword: for (x of xs).
bool Pass::of_is_keyword(Word before) const {
    return top().frame == Frame::for_head && after_ == After::operand && before != Word::let &&
           before != Word::of;
}

// Whether a function or class starting here is a declaration (its "}" ends a statement) or an
// expression (its "}" ends an operand).
Frame Pass::function_position(const Pending& was) const {
    if (was.export_default || after_ == After::statement) return Frame::decl_body;
    if (after_ == After::expression) return Frame::expr_body;
    bool ends_operand = after_ == After::operand || after_ == After::doubtful;
    if (ends_operand && line_break_) return Frame::decl_body;  // a semicolon is inserted
    return after_ == After::doubtful ? Frame::expr_body : Frame::unknown_block;
}

void Pass::start_function(Word before, const Pending& was) {
    bool async = before == Word::async && !line_break_;
    pending().function = true;
    pending().async_function = async;
    pending().function_body = async ? was.async_position : function_position(was);
    after_ = After::binding;
}

void Pass::start_class(const Pending& was) {
    Frame position = function_position(was);
    top().class_pending = true;
    top().pending_class = position == Frame::decl_body ? Frame::class_decl : Frame::class_expr;
    if (position == Frame::unknown_block) top().pending_class = Frame::unknown_block;
    after_ = After::binding;
}

// "/" opens a regex where an operand may start and divides after one. After a doubtful word,
// in a property-key position or after ".", the pass does not know, and stops.
bool Pass::slash_token(size_t k) {
    switch (after_) {
        case After::operand: {
            size_t end = k + 1 < n_ && src_[k + 1] == '=' ? k + 2 : k + 1;
            after_ = After::expression;
            emit(k, end, Kind::punctuator);
            return true;
        }
        case After::statement:
        case After::expression: {
            size_t end = scan_regex(src_, k, n_);
            if (end == npos) return false;
            after_ = After::operand;
            emit(k, end, Kind::regex);
            return true;
        }
        default:
            return false;
    }
}

// Template text up to its closing backquote, or up to a "${" that opens a substitution: the
// substitution's expression is tokenized like any other, in a frame of its own.
bool Pass::template_token(size_t k, size_t text_start) {
    TemplateSpan span = scan_template(src_, text_start, n_);
    if (span.end == npos) return false;
    if (span.opens_substitution) {
        if (!push(Frame::substitution, top().yield, top().await)) return false;
        after_ = After::expression;
        emit(k, span.end, Kind::template_open);
    } else {
        after_ = After::operand;
        emit(k, span.end, Kind::template_end);
    }
    return true;
}

// --- Brackets --------------------------------------------------------------------------------

bool Pass::push(Frame frame, Tri yield, Tri await) {
    if (depth_ + 1 == kMaxDepth) return false;
    const Scope& outer = stack_[depth_];
    bool strict = outer.strict || frame == Frame::class_decl || frame == Frame::class_expr;
    // Strict code never uses yield as a name, and a module never uses await as one.
    if (strict) yield = Tri::yes;
    if (goal_ == Goal::module) await = Tri::yes;
    stack_[++depth_] = Scope{frame, yield, await,        strict,  0,      Frame::class_decl,
                             false, false, Frame::block, Tri::no, Tri::no};
    return true;
}

// What a "{" opens: a function or method body after its parameters, an arrow body, a class
// body, a block where a statement may start, an object literal where an operand must.
Frame Pass::brace_frame(Word before, const Pending& was, Tri& yield, Tri& await) {
    Scope& scope = top();
    yield = scope.yield;
    await = scope.await;
    if (was.body) {
        yield = was.body_yield;
        await = was.body_await;
        return was.body_frame;
    }
    if (was.arrow) {
        yield = await = Tri::unknown;
        return Frame::arrow_body;
    }
    if (scope.class_pending && before != Word::extends) {
        scope.class_pending = false;
        return scope.pending_class;
    }
    switch (after_) {
        case After::statement:
            return Frame::block;
        case After::expression:
            return Frame::object;
        case After::key:
            yield = await = Tri::unknown;
            return before == Word::static_ ? Frame::static_block : Frame::unknown_block;
        case After::operand:
        case After::doubtful:
            if (in_members()) {  // a method whose parameters the pass did not recognise
                yield = await = Tri::unknown;
                return Frame::method_body;
            }
            if (line_break_) return Frame::block;  // a semicolon is inserted before it
            [[fallthrough]];
        default:
            yield = await = Tri::unknown;
            return Frame::unknown_block;
    }
}

bool Pass::open_brace(Word before, const Pending& was, size_t k) {
    Tri yield, await;
    Frame frame = brace_frame(before, was, yield, await);
    if (!push(frame, yield, await)) return false;
    bool members =
        frame == Frame::object || frame == Frame::class_decl || frame == Frame::class_expr;
    after_ = members ? After::key : After::statement;
    emit(k, k + 1, Kind::punctuator);
    return true;
}

// What may follow a "}": a block or a declaration's body ends a statement, an object literal
// or an expression's body ends an operand; after a method body the next member's key.
bool Pass::close_brace(size_t k) {
    if (depth_ == 0) return false;
    Frame frame = top().frame;
    if (frame == Frame::substitution) {
        --depth_;
        return template_token(k, k + 1);
    }
    switch (frame) {
        case Frame::block:
        case Frame::decl_body:
        case Frame::class_decl:
            after_ = After::statement;
            break;
        case Frame::object:
        case Frame::expr_body:
        case Frame::class_expr:
            after_ = After::operand;
            break;
        case Frame::method_body:
        case Frame::static_block:
            after_ = After::key;
            break;
        case Frame::arrow_body:
        case Frame::unknown_block:
            after_ = After::doubtful;
            break;
        default:
            return false;  // a "}" that closes a "(" or "["
    }
    --depth_;
    if (after_ == After::key && stack_[depth_].frame == Frame::object) after_ = After::key_done;
    emit(k, k + 1, Kind::punctuator);
    return true;
}

// What a "(" opens: a function's or method's parameters, a statement's head, or a group.
bool Pass::open_paren(const Pending& was, size_t k) {
    Scope& outer = top();
    Frame frame = Frame::paren;
    Pending body;
    body.body = true;
    if (was.function) {
        frame = Frame::params;
        body.body_frame = was.function_body;
        body.body_yield = was.generator ? Tri::yes : Tri::no;
        body.body_await = was.async_function ? Tri::yes : Tri::no;
    } else if (was.head) {
        frame = was.for_head ? Frame::for_head : Frame::control_head;
    } else if (in_members() && (after_ == After::key || after_ == After::key_done)) {
        frame = Frame::method_params;
        body.body_frame = Frame::method_body;
        body.body_yield = outer.star ? Tri::yes : Tri::unknown;
        body.body_await = Tri::unknown;
        outer.star = false;
    }
    if (!push(frame, outer.yield, outer.await)) return false;
    top().body = body.body_frame;
    top().body_yield = body.body_yield;
    top().body_await = body.body_await;
    after_ = After::expression;
    emit(k, k + 1, Kind::punctuator);
    return true;
}

bool Pass::close_bracket(char c, size_t k) {
    if (depth_ == 0) return false;
    const Scope& inner = top();
    bool paren = inner.frame == Frame::paren || inner.frame == Frame::control_head ||
                 inner.frame == Frame::for_head || inner.frame == Frame::params ||
                 inner.frame == Frame::method_params;
    bool bracket = inner.frame == Frame::bracket || inner.frame == Frame::computed_key;
    if (c == ')' ? !paren : !bracket) return false;
    if (inner.frame == Frame::params || inner.frame == Frame::method_params) {
        pending().body = true;
        pending().body_frame = inner.body;
        pending().body_yield = inner.body_yield;
        pending().body_await = inner.body_await;
    }
    if (inner.frame == Frame::control_head || inner.frame == Frame::for_head) {
        after_ = After::statement;
    } else {
        after_ = inner.frame == Frame::computed_key ? After::key_done : After::operand;
    }
    --depth_;
    emit(k, k + 1, Kind::punctuator);
    return true;
}

// --- Punctuators -----------------------------------------------------------------------------

bool Pass::punctuator_token(size_t k, Word before, const Pending& was) {
    char c = src_[k];
    switch (c) {
        case '{':
            return open_brace(before, was, k);
        case '(':
            return open_paren(was, k);
        case ')':
        case ']':
            return close_bracket(c, k);
        case '[': {
            Frame frame = in_members() && at_key() ? Frame::computed_key : Frame::bracket;
            if (!push(frame, top().yield, top().await)) return false;
            after_ = After::expression;
            emit(k, k + 1, Kind::punctuator);
            return true;
        }
        default:
            break;
    }
    size_t end = scan_punctuator(src_, k, n_);
    if (end == npos) return false;
    if (!other_punctuator(src_ + k, end - k, before, was)) return false;
    emit(k, end, Kind::punctuator);
    return true;
}

// Separators, "?" and ":" (counted per frame, so that a ":" knows whether it ends a condition,
// a property key or a label), "++" and "--" (postfix after an operand on the same line), "*"
// (a generator's mark), "=>" and the operators.
bool Pass::other_punctuator(const char* p, size_t length, Word before, const Pending& was) {
    Scope& scope = top();
    char c = p[0];
    if (length == 1 && c == ';') {
        after_ = in_members() ? After::key : After::statement;
        scope.star = false;
    } else if (length == 1 && c == ',') {
        after_ = scope.frame == Frame::object ? After::key : After::expression;
        scope.star = false;
    } else if (length == 1 && c == ':') {
        bool condition = scope.conditionals > 0;
        if (condition) --scope.conditionals;
        after_ = condition || scope.frame == Frame::object ? After::expression : After::statement;
    } else if (length == 1 && c == '?') {
        if (++scope.conditionals == 0) return false;
        after_ = After::expression;
    } else if (c == '.' && length == 1) {
        after_ = After::member;
    } else if (c == '?' && length == 2 && p[1] == '.') {
        after_ = After::member;
    } else if (length == 2 && (c == '+' || c == '-') && p[1] == c) {
        if (after_ == After::doubtful) return false;
        bool postfix = after_ == After::operand && !line_break_;
        after_ = postfix ? After::operand : After::expression;
    } else if (length == 1 && c == '*' &&
               ((was.function && after_ == After::binding) || at_key())) {
        if (was.function) {
            pending() = was;
            pending().generator = true;
        } else {
            scope.star = true;
        }
        prev_word_ = before;  // "async *" keeps its async
    } else {
        if (length == 2 && c == '=' && p[1] == '>') pending().arrow = true;
        after_ = After::expression;
    }
    return true;
}

}  // namespace
}  // namespace dorvane::js

DORVANE_EXPORT size_t minify_js_tokens(const char* src, char* dst, size_t n, int goal) {
    using dorvane::js::Goal;
    return dorvane::js::Pass(src, dst, n, goal == DORVANE_JS_MODULE ? Goal::module : Goal::script)
        .run();
}
