/* dorvane._dorvane: libdorvane's minifiers as Python functions.
 *
 * A call takes its text as a str, minified as UTF-8 and returned as a str, or as any bytes-like
 * object, returned as bytes. The C pass runs with the GIL released, so threads minify on all
 * cores, and it writes straight into a result allocated once at the input's length (the object's
 * own terminator byte is the minifiers' room for their NUL), which is then shrunk in place. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <string.h>

#include "minify.h"

typedef size_t (*minifier)(const char* src, char* dst, size_t n);

/* minify_html finds the end of its text by the NUL; it takes no length. */
static size_t minify_html_text(const char* src, char* dst, size_t n) {
    (void)n;
    return minify_html(src, dst);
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

/* ENCODED is TEXT itself or its UTF-8 form: a bytes object always ends with a NUL and never
 * changes, so the pass reads it in place. */
static PyObject* minify_bytes(minifier run, PyObject* encoded, PyObject* text) {
    PyObject* result = PyBytes_FromStringAndSize(NULL, PyBytes_GET_SIZE(encoded));
    if (result == NULL) return NULL;
    struct pass p = {.run = run,
                     .text = PyBytes_AS_STRING(encoded),
                     .size = (size_t)PyBytes_GET_SIZE(encoded),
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

/* Encodes to a temporary bytes object rather than the str's cached UTF-8 form, which would stay
 * attached to the caller's text as long as it lives. */
static PyObject* minify_utf8_str(minifier run, PyObject* text) {
    PyObject* encoded = PyUnicode_AsUTF8String(text); /* raises for a lone surrogate */
    if (encoded == NULL) return NULL;
    PyObject* minified = minify_bytes(run, encoded, text);
    Py_DECREF(encoded);
    if (minified == NULL) return NULL;
    PyObject* result =
        PyUnicode_DecodeUTF8(PyBytes_AS_STRING(minified), PyBytes_GET_SIZE(minified), NULL);
    Py_DECREF(minified);
    return result;
}

static PyObject* minify_text(minifier run, PyObject* text, const char* caller) {
    if (PyUnicode_Check(text)) {
        return PyUnicode_IS_ASCII(text) ? minify_ascii_str(run, text) : minify_utf8_str(run, text);
    }
    if (PyBytes_Check(text)) return minify_bytes(run, text, text);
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

static PyObject* py_minify_js(PyObject* module, PyObject* text) {
    (void)module;
    return minify_text(minify_js, text, "minify_js");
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
PyDoc_STRVAR(minify_js_doc,
             "minify_js($module, text, /)\n--\n\n"
             "Return TEXT minified as a script (scripts are copied unchanged).\n\n" TEXT_RULES);
PyDoc_STRVAR(minify_doc,
             "minify($module, /, text, kind)\n--\n\n"
             "Return TEXT minified as KIND: 'html', 'css' or 'js'.\n\n"
             "An unknown KIND raises ValueError. " TEXT_RULES);

static PyMethodDef methods[] = {
    {"minify_html", py_minify_html, METH_O, minify_html_doc},
    {"minify_css", py_minify_css, METH_O, minify_css_doc},
    {"minify_js", py_minify_js, METH_O, minify_js_doc},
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
