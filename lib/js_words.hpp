// The words the token pass must recognise: the keywords that change what may follow them.
// Every other name (this, null and true included) is an operand.
#pragma once

#include <cstddef>

namespace dorvane::js {

enum class Word : unsigned char {
    none,       // an identifier or an operand keyword
    operation,  // typeof void delete new in instanceof case var const: an operand follows
    statement,  // else do try finally debugger import: a statement follows
    head,       // if while with switch catch: a parenthesised head follows
    for_head,   // for
    jump,       // break continue: a label may follow on the same line
    return_,    // return throw: an operand may follow on the same line
    function,
    class_,
    extends,
    default_,
    export_,
    yield,
    await,
    of,
    let,
    async,
    static_,
    modifier,  // get set accessor: before a member's key, or a key themselves
};

// The word the LENGTH bytes at NAME spell.
Word word_of(const char* name, size_t length);

}  // namespace dorvane::js
