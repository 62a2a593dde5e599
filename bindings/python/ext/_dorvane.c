/* dorvane._dorvane: libdorvane's minifiers as Python functions.
 *
 * A call takes its text as a str, minified as UTF-8 and returned as a str, or as any bytes-like
 * object, returned as bytes. Everything that reads or writes text runs with the GIL released,
 * so threads minify on all cores, and each call allocates its result once: bytes and ASCII strs
 * at the input's length (the object's own terminator byte is the minifiers' room for their NUL),
 * shrunk in place after the pass; other strs at their exact size, after the pass. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#include "minify.h"

typedef size_t (*minifier)(const char* src, char* dst, size_t n);

/* minify_html finds the end of its text by the NUL; it takes no length. */
static size_t minify_html_text(const char* src, char* dst, size_t n) {
    (void)n;
    return minify_html(src, dst);
}

static size_t minify_script_tokens(const char* src, char* dst, size_t n) {
    return minify_js_tokens(src, dst, n, DORVANE_JS_SCRIPT);
}

static size_t minify_module_tokens(const char* src, char* dst, size_t n) {
    return minify_js_tokens(src, dst, n, DORVANE_JS_MODULE);
}

static const struct {
    const char* name;
    minifier run;
} kinds[] = {{"html", minify_html_text}, {"css", minify_css}, {"js", minify_js}};

/* The minifier minify(text, kind) names, or NULL for an unknown kind. */
static minifier minifier_named(PyObject* kind) {
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
        if (PyUnicode_CompareWithASCIIString(kind, kinds[i].name) == 0) return kinds[i].run;
    }
    return NULL;
}

/* One run of a minifier over SIZE bytes of text. */
struct pass {
    minifier run;
    const char* text; /* followed by a NUL, unless COPY is set */
    size_t size;
    char* copy;     /* room for SIZE + 1 bytes: TEXT is copied here and minified from here */
    char* dst;      /* room for SIZE + 1 bytes */
    Py_ssize_t nul; /* offset of the first NUL in the text, or -1: the pass does not run then */
    size_t length;  /* bytes written to DST before its NUL */
};

/* Runs without the GIL: touches no Python object. */
static void run_pass(struct pass* p) {
    const char* src = p->text;
    p->nul = -1;
    p->length = 0;
    if (p->size == 0) return; /* the empty result may be a shared object: write nothing */
    if (p->copy != NULL) {
        memcpy(p->copy, p->text, p->size);
        p->copy[p->size] = '\0';
        src = p->copy;
    }
    /* The minifiers stop at a NUL, so whatever followed one would be lost without a word. */
    const char* nul = memchr(src, '\0', p->size);
    if (nul != NULL) {
        p->nul = nul - src;
        return;
    }
    p->length = p->run(src, p->dst, p->size);
}

static void run_without_gil(struct pass* p) {
    PyThreadState* state = PyEval_SaveThread();
    run_pass(p);
    PyEval_RestoreThread(state);
}

static PyObject* raise_nul(PyObject* text, Py_ssize_t offset) {
    if (PyUnicode_Check(text)) {
        /* OFFSET counts UTF-8 bytes; a str's caller thinks in characters. */
        Py_ssize_t index = PyUnicode_FindChar(text, 0, 0, PyUnicode_GET_LENGTH(text), 1);
        if (index < 0) return NULL;
        return PyErr_Format(PyExc_ValueError,
                            "NUL character at index %zd: the text would be cut there", index);
    }
    return PyErr_Format(PyExc_ValueError, "NUL byte at offset %zd: the text would be cut there",
                        offset);
}

/* Takes RESULT, the bytes object the pass wrote into, and returns it shrunk to the output, or
 * raises when the pass met a NUL in TEXT. */
static PyObject* finish_bytes(PyObject* result, const struct pass* p, PyObject* text) {
    if (p->nul >= 0) {
        Py_DECREF(result);
        return raise_nul(text, p->nul);
    }
    if (_PyBytes_Resize(&result, (Py_ssize_t)p->length) < 0) return NULL;
    return result;
}

/* A bytes object always ends with a NUL and never changes: the pass reads it in place. */
static PyObject* minify_bytes(minifier run, PyObject* text) {
    PyObject* result = PyBytes_FromStringAndSize(NULL, PyBytes_GET_SIZE(text));
    if (result == NULL) return NULL;
    struct pass p = {.run = run,
                     .text = PyBytes_AS_STRING(text),
                     .size = (size_t)PyBytes_GET_SIZE(text),
                     .dst = PyBytes_AS_STRING(result)};
    run_without_gil(&p);
    return finish_bytes(result, &p, text);
}

/* Another thread may write to a buffer's bytes while the GIL is released, so the pass runs on
 * a private copy, which also gives it the NUL that a buffer need not have. The export VIEW holds
 * keeps the owner from resizing (and so freeing) the memory during the copy. */
static PyObject* minify_view(minifier run, const Py_buffer* view, PyObject* text) {
    size_t size = (size_t)view->len;
    char* copy = PyMem_Malloc(size + 1);
    if (copy == NULL) return PyErr_NoMemory();
    PyObject* result = PyBytes_FromStringAndSize(NULL, view->len);
    if (result != NULL) {
        struct pass p = {.run = run,
                         .text = view->buf,
                         .size = size,
                         .copy = copy,
                         .dst = PyBytes_AS_STRING(result)};
        run_without_gil(&p);
        result = finish_bytes(result, &p, text);
    }
    PyMem_Free(copy);
    return result;
}

static PyObject* minify_buffer(minifier run, PyObject* text) {
    Py_buffer view;
    if (PyObject_GetBuffer(text, &view, PyBUF_SIMPLE) < 0) return NULL;
    PyObject* result = minify_view(run, &view, text);
    PyBuffer_Release(&view);
    return result;
}

/* An ASCII str's characters are its UTF-8 bytes, stored with a NUL after them, and the
 * minifiers only drop bytes or write ASCII ones: the pass reads the str in place and writes an
 * ASCII str directly. */
static PyObject* minify_ascii_str(minifier run, PyObject* text) {
    Py_ssize_t size = PyUnicode_GET_LENGTH(text);
    PyObject* result = PyUnicode_New(size, 127);
    if (result == NULL) return NULL;
    struct pass p = {.run = run,
                     .text = (const char*)PyUnicode_1BYTE_DATA(text),
                     .size = (size_t)size,
                     .dst = (char*)PyUnicode_1BYTE_DATA(result)};
    run_without_gil(&p);
    if (p.nul >= 0) {
        Py_DECREF(result);
        return raise_nul(text, p.nul);
    }
    if ((Py_ssize_t)p.length != size && PyUnicode_Resize(&result, (Py_ssize_t)p.length) < 0) {
        Py_DECREF(result); /* a failed resize leaves the object as it was */
        return NULL;
    }
    return result;
}

/* Other strs are transcoded by the module's own UTF-8 codec, which, unlike the interpreter's,
 * runs without the GIL: a page with one curly quote is a str of two-byte characters, and its
 * encoding and decoding would otherwise hold up every other thread as long as the pass does. */

/* Writes C as UTF-8 at OUT; returns the end of what it wrote, or NULL for a surrogate, which
 * UTF-8 has no form for. */
static unsigned char* put_utf8(Py_UCS4 c, unsigned char* out) {
    if (c < 0x80) {
        *out++ = (unsigned char)c;
    } else if (c < 0x800) {
        *out++ = (unsigned char)(0xC0 | c >> 6);
        *out++ = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (Py_UNICODE_IS_SURROGATE(c)) return NULL;
        *out++ = (unsigned char)(0xE0 | c >> 12);
        *out++ = (unsigned char)(0x80 | (c >> 6 & 0x3F));
        *out++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
        *out++ = (unsigned char)(0xF0 | c >> 18);
        *out++ = (unsigned char)(0x80 | (c >> 12 & 0x3F));
        *out++ = (unsigned char)(0x80 | (c >> 6 & 0x3F));
        *out++ = (unsigned char)(0x80 | (c & 0x3F));
    }
    return out;
}

/* A character read from UTF-8, and where the next one starts. */
struct utf8_char {
    Py_UCS4 c; /* (Py_UCS4)-1 where the bytes are not UTF-8 */
    size_t next;
};

/* The character that starts at I in the N bytes at S. */
static struct utf8_char next_utf8(const unsigned char* s, size_t n, size_t i) {
    struct utf8_char bad = {(Py_UCS4)-1, i};
    unsigned char lead = s[i];
    size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 0 || lead > 0xF4 || length > n - i) return bad;
    Py_UCS4 c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return bad;
        c = c << 6 | (s[i + k] & 0x3F);
    }
    if (c > 0x10FFFF) return bad;
    return (struct utf8_char){c, i + length};
}

/* A non-ASCII str through the pass. */
struct wide_pass {
    struct pass pass;       /* runs on the text's UTF-8 form */
    unsigned char* encoded; /* where the text is encoded: the pass's text */
    int kind;               /* the str's characters: PyUnicode_1BYTE_KIND, ... */
    const void* data;
    Py_ssize_t length;     /* in characters */
    bool unencodable;      /* the text has a surrogate */
    bool undecodable;      /* the output is not UTF-8: a fault of the minifier */
    Py_ssize_t characters; /* in the output */
    Py_UCS4 widest;        /* the output's largest character */
};

/* Whether the eight characters of KIND at P are all ASCII, tested a 64-bit word at a time:
 * each word holds whole characters, whatever the byte order. */
static inline Py_ALWAYS_INLINE bool are_ascii(int kind, const void* p) {
    uint64_t mask = kind == PyUnicode_1BYTE_KIND   ? 0x8080808080808080u
                    : kind == PyUnicode_2BYTE_KIND ? 0xFF80FF80FF80FF80u
                                                   : 0xFFFFFF80FFFFFF80u;
    uint64_t any = 0;
    for (int k = 0; k < kind; ++k) {
        uint64_t word;
        memcpy(&word, (const char*)p + k * 8, sizeof word);
        any |= word;
    }
    return (any & mask) == 0;
}

/* Encodes the LENGTH characters of KIND at DATA as UTF-8 at OUT; returns the end of what it
 * wrote, or NULL at a surrogate. Inlined for each constant KIND, so that the tests of the kind
 * leave the loop. Most of any page is ASCII: it is copied eight characters at a time. */
static inline Py_ALWAYS_INLINE unsigned char* encode_kind(int kind, const void* data,
                                                          Py_ssize_t length, unsigned char* out) {
    Py_ssize_t i = 0;
    while (i < length) {
        if (length - i >= 8 && are_ascii(kind, (const char*)data + i * kind)) {
            for (Py_ssize_t k = 0; k < 8; ++k) {
                out[k] = (unsigned char)PyUnicode_READ(kind, data, i + k);
            }
            out += 8;
            i += 8;
            continue;
        }
        out = put_utf8(PyUnicode_READ(kind, data, i), out);
        if (out == NULL) return NULL;
        ++i;
    }
    return out;
}

static unsigned char* encode_utf8(int kind, const void* data, Py_ssize_t length,
                                  unsigned char* out) {
    switch (kind) {
        case PyUnicode_1BYTE_KIND:
            return encode_kind(PyUnicode_1BYTE_KIND, data, length, out);
        case PyUnicode_2BYTE_KIND:
            return encode_kind(PyUnicode_2BYTE_KIND, data, length, out);
        default:
            return encode_kind(PyUnicode_4BYTE_KIND, data, length, out);
    }
}

/* True when the eight bytes at S are all ASCII. */
static bool is_ascii_word(const unsigned char* s) {
    uint64_t word;
    memcpy(&word, s, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

/* Counts the characters of the output and finds its widest; false when it is not UTF-8. ASCII,
 * most of any page, is skipped eight bytes at a time. */
static bool size_output(struct wide_pass* w) {
    const unsigned char* s = (const unsigned char*)w->pass.dst;
    size_t n = w->pass.length;
    size_t i = 0;
    w->characters = 0;
    w->widest = 0;
    while (i < n) {
        if (n - i >= 8 && is_ascii_word(s + i)) {
            i += 8;
            w->characters += 8;
            continue;
        }
        struct utf8_char next = next_utf8(s, n, i);
        if (next.c == (Py_UCS4)-1) return false;
        if (next.c > w->widest) w->widest = next.c;
        i = next.next;
        ++w->characters;
    }
    return true;
}

/* Runs without the GIL: encodes the text, minifies it and sizes the output's str. */
static void encode_and_run(struct wide_pass* w) {
    unsigned char* end = encode_utf8(w->kind, w->data, w->length, w->encoded);
    w->unencodable = end == NULL;
    if (w->unencodable) return;
    *end = '\0';
    w->pass.size = (size_t)(end - w->encoded);
    run_pass(&w->pass);
    if (w->pass.nul < 0) w->undecodable = !size_output(w);
}

/* Decodes the output, known to be UTF-8, into the characters of KIND at DATA. */
static inline Py_ALWAYS_INLINE void decode_kind(const struct wide_pass* w, int kind, void* data) {
    const unsigned char* s = (const unsigned char*)w->pass.dst;
    size_t n = w->pass.length;
    size_t i = 0;
    Py_ssize_t k = 0;
    while (i < n) {
        if (n - i >= 8 && is_ascii_word(s + i)) {
            for (Py_ssize_t j = 0; j < 8; ++j)
                PyUnicode_WRITE(kind, data, k + j, s[i + (size_t)j]);
            i += 8;
            k += 8;
            continue;
        }
        struct utf8_char next = next_utf8(s, n, i);
        PyUnicode_WRITE(kind, data, k++, next.c);
        i = next.next;
    }
}

/* Runs without the GIL: decodes the output into RESULT, a str that nothing else sees yet. */
static void decode_into(const struct wide_pass* w, PyObject* result) {
    void* data = PyUnicode_DATA(result);
    switch (PyUnicode_KIND(result)) {
        case PyUnicode_1BYTE_KIND:
            decode_kind(w, PyUnicode_1BYTE_KIND, data);
            break;
        case PyUnicode_2BYTE_KIND:
            decode_kind(w, PyUnicode_2BYTE_KIND, data);
            break;
        default:
            decode_kind(w, PyUnicode_4BYTE_KIND, data);
    }
}

/* The str of the output's characters, sized and made with the GIL held, filled without it. */
static PyObject* decoded_output(const struct wide_pass* w) {
    if (w->undecodable) { /* let the interpreter's codec say what is wrong */
        return PyUnicode_DecodeUTF8(w->pass.dst, (Py_ssize_t)w->pass.length, NULL);
    }
    PyObject* result = PyUnicode_New(w->characters, w->widest);
    if (result == NULL) return NULL;
    PyThreadState* state = PyEval_SaveThread();
    decode_into(w, result);
    PyEval_RestoreThread(state);
    return result;
}

/* The bytes of UTF-8 that one character of a str of KIND may take. */
static size_t utf8_bytes_at_most(int kind) {
    switch (kind) {
        case PyUnicode_1BYTE_KIND:
            return 2;
        case PyUnicode_2BYTE_KIND:
            return 3;
        default:
            return 4;
    }
}

static PyObject* minify_wide_str(minifier run, PyObject* text) {
    int kind = PyUnicode_KIND(text);
    Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    /* Room for the encoded text and for the output, each with its NUL. */
    size_t room = (size_t)length * utf8_bytes_at_most(kind) + 1;
    char* buffers = PyMem_RawMalloc(2 * room);
    if (buffers == NULL) return PyErr_NoMemory();
    struct wide_pass w = {
        .pass = {.run = run, .text = buffers, .dst = buffers + room},
        .encoded = (unsigned char*)buffers,
        .kind = kind,
        .data = PyUnicode_DATA(text),
        .length = length,
    };
    PyThreadState* state = PyEval_SaveThread();
    encode_and_run(&w);
    PyEval_RestoreThread(state);
    PyObject* result;
    if (w.unencodable) {
        /* The interpreter's codec raises UnicodeEncodeError, naming the character. */
        Py_XDECREF(PyUnicode_AsUTF8String(text));
        result = NULL;
    } else if (w.pass.nul >= 0) {
        result = raise_nul(text, w.pass.nul);
    } else {
        result = decoded_output(&w);
    }
    PyMem_RawFree(buffers);
    return result;
}

static PyObject* minify_text(minifier run, PyObject* text, const char* caller) {
    if (PyUnicode_Check(text)) {
        return PyUnicode_IS_ASCII(text) ? minify_ascii_str(run, text) : minify_wide_str(run, text);
    }
    if (PyBytes_Check(text)) return minify_bytes(run, text);
    if (PyObject_CheckBuffer(text)) return minify_buffer(run, text);
    return PyErr_Format(PyExc_TypeError,
                        "%s() argument must be str or a bytes-like object, not '%.200s'", caller,
                        Py_TYPE(text)->tp_name);
}

static PyObject* py_minify_html(PyObject* module, PyObject* text) {
    (void)module;
    return minify_text(minify_html_text, text, "minify_html");
}

static PyObject* py_minify_css(PyObject* module, PyObject* text) {
    (void)module;
    return minify_text(minify_css, text, "minify_css");
}

static PyObject* py_minify_js(PyObject* module, PyObject* args, PyObject* kwargs) {
    (void)module;
    static char* keywords[] = {"", "tokens", "module", NULL};
    PyObject* text;
    int tokens = 0;
    int is_module = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|$pp:minify_js", keywords, &text, &tokens,
                                     &is_module)) {
        return NULL;
    }
    minifier run = !tokens ? minify_js : is_module ? minify_module_tokens : minify_script_tokens;
    return minify_text(run, text, "minify_js");
}

static PyObject* py_minify(PyObject* module, PyObject* args, PyObject* kwargs) {
    (void)module;
    static char* keywords[] = {"text", "kind", NULL};
    PyObject* text;
    PyObject* kind;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OU:minify", keywords, &text, &kind)) {
        return NULL;
    }
    minifier run = minifier_named(kind);
    if (run == NULL) {
        return PyErr_Format(PyExc_ValueError, "unknown kind %R: expected 'html', 'css' or 'js'",
                            kind);
    }
    return minify_text(run, text, "minify");
}

#define TEXT_RULES                                                                            \
    "TEXT is a str, minified as UTF-8 and returned as a str (a str that cannot be encoded,\n" \
    "such as one with a lone surrogate, raises UnicodeEncodeError), or a bytes-like object\n" \
    "(bytes, bytearray, memoryview, ...), returned as bytes: the bytes the dorvane program\n" \
    "writes for the same text. A NUL in TEXT raises ValueError, since the minifiers would\n"  \
    "cut the text there. The GIL is released while the text is minified."

PyDoc_STRVAR(minify_html_doc,
             "minify_html($module, text, /)\n--\n\n"
             "Return TEXT minified as an HTML document.\n\n" TEXT_RULES);
PyDoc_STRVAR(minify_css_doc,
             "minify_css($module, text, /)\n--\n\n"
             "Return TEXT minified as a stylesheet.\n\n" TEXT_RULES);
PyDoc_STRVAR(
    minify_js_doc,
    "minify_js($module, text, /, *, tokens=False, module=False)\n--\n\n"
    "Return TEXT minified as a script.\n\n"
    "By default the script is copied unchanged. TOKENS runs the token pass of\n"
    "dorvane --minify-js: comments go and whitespace collapses, and what the pass\n"
    "cannot decide with certainty it copies unchanged to the end. MODULE says the\n"
    "script is a module (the program's .mjs), where <!-- and --> are not comments.\n\n" TEXT_RULES);
PyDoc_STRVAR(minify_doc,
             "minify($module, /, text, kind)\n--\n\n"
             "Return TEXT minified as KIND: 'html', 'css' or 'js'.\n\n"
             "An unknown KIND raises ValueError. " TEXT_RULES);

static PyMethodDef methods[] = {
    {"minify_html", py_minify_html, METH_O, minify_html_doc},
    {"minify_css", py_minify_css, METH_O, minify_css_doc},
    {"minify_js", (PyCFunction)(void (*)(void))py_minify_js, METH_VARARGS | METH_KEYWORDS,
     minify_js_doc},
    {"minify", (PyCFunction)(void (*)(void))py_minify, METH_VARARGS | METH_KEYWORDS, minify_doc},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef module = {
    PyModuleDef_HEAD_INIT,
    .m_name = "dorvane._dorvane",
    .m_doc = "libdorvane's one-pass minifiers, compiled into the module.",
    .m_size = 0,
    .m_methods = methods,
};

PyMODINIT_FUNC PyInit__dorvane(void) {
    return PyModule_Create(&module);
}
